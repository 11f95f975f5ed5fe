#pragma once

// A copy of a live database made by its own server while users keep
// working on it: a backup through the Services API, read in one snapshot
// without collecting garbage, restored into a new database elsewhere. The
// live database's mode, attachments and pages stay as its users have them;
// nothing is written beside it. Paths are the server's own.

#include <functional>
#include <string>

#include "platform/Env.h"

namespace updater {

// Asked about every second while the server works: false stops the wait
// (the server may finish the service on its own).
using KeepGoing = std::function<bool()>;

// Backs the database (a connection string) up into backupFile. Returns
// false when keepGoing stopped the wait; raises GeneralError with the
// server's text when the backup failed.
bool BackUpDatabaseOnline(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                          const std::string& userName, const std::string& password,
                          const std::string& backupFile, const KeepGoing& keepGoing);

// Restores backupFile into a new database, copy (a connection string to
// the same server). Returns and raises as the backup does.
bool RestoreDatabaseCopy(platform::Env& env, const std::string& clientLibrary, const std::string& copy,
                         const std::string& userName, const std::string& password,
                         const std::string& backupFile, const KeepGoing& keepGoing);

// Drops the database: the server deletes its file. Raises GeneralError
// with the server's text.
void DropDatabase(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                  const std::string& userName, const std::string& password);

// The connection string of another database on the same server as
// database: its prefix with path in place of its path.
std::string DatabaseOnSameServer(const std::string& database, const std::string& path);

}  // namespace updater
