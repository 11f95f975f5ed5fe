#pragma once

// The Services API requests of the administration calls, built apart from
// the calls so that their bytes can be checked. The texts in them (UTF-8
// here) go to the client library in its code page (fbclient/ClientText.h).

#include <string>

#include "fbclient/ParameterBlock.h"
#include "server/uDBConnection.h"

namespace updater {

// "<server>:service_mgr", or "service_mgr" for a local database string.
std::string ServiceManagerName(const TDatabaseParts& parts);

// Version, user name and password, each value with one length byte.
void BuildServiceAttachBlock(fbclient::ParameterBlock& spb, const std::string& userName,
                             const std::string& password);

// Properties action on the database: forced shutdown with a time-out of one
// second.
void BuildShutdownRequest(fbclient::ParameterBlock& request, const std::string& databasePath);

// Properties action on the database: back to normal work.
void BuildOnlineRequest(fbclient::ParameterBlock& request, const std::string& databasePath);

// Backup action: the database into backupFile, without collecting the
// garbage it meets, so that the backup leaves the live database's pages as
// its users left them.
void BuildBackupRequest(fbclient::ParameterBlock& request, const std::string& databasePath,
                        const std::string& backupFile);

// Restore action: backupFile into a new database at databasePath; a file
// already there fails it.
void BuildRestoreRequest(fbclient::ParameterBlock& request, const std::string& backupFile,
                         const std::string& databasePath);

}  // namespace updater
