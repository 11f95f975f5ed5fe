/*
 * Has the database server itself back up, restore and drop databases. Backup and restore take the
 * same path: the parameters are checked, a request block is built, and a service is started and
 * polled until it ends or the caller stops the wait. Dropping goes through an ordinary attachment
 * instead.
 */
#include "server/OnlineCopy.h"

#include "fbclient/FbClientLibrary.h"
#include "fbclient/StatusVector.h"
#include "server/ServiceManager.h"
#include "server/ServiceRequests.h"
#include "server/uDBConnection.h"

namespace updater {
namespace {

constexpr std::uint32_t kPollSeconds = 1;

bool RunServiceToItsEnd(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                        const std::string& userName, const std::string& password,
                        const fbclient::ParameterBlock& request, const KeepGoing& keepGoing) {
  // Declared before the manager, so it is destroyed after it: the manager works through this
  // library's functions.
  const fbclient::FbClientLibrary library(env.libraries, clientLibrary);
  ServiceManager manager(library.Api(), ServiceManagerName(SplitDatabaseString(database)), userName,
                         password);
  manager.Start(request);
  return manager.AwaitEnd(kPollSeconds, keepGoing);
}

}  // namespace

bool BackUpDatabaseOnline(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                          const std::string& userName, const std::string& password,
                          const std::string& backupFile, const KeepGoing& keepGoing) {
  CheckConnectParams(clientLibrary, database, userName, password);
  fbclient::ParameterBlock request;
  // The request carries only the path; the server part of the connection string goes into the
  // service manager's name.
  BuildBackupRequest(request, SplitDatabaseString(database).path, backupFile);
  return RunServiceToItsEnd(env, clientLibrary, database, userName, password, request, keepGoing);
}

bool RestoreDatabaseCopy(platform::Env& env, const std::string& clientLibrary, const std::string& copy,
                         const std::string& userName, const std::string& password,
                         const std::string& backupFile, const KeepGoing& keepGoing) {
  CheckConnectParams(clientLibrary, copy, userName, password);
  fbclient::ParameterBlock request;
  // The backup is the source here and the new database the target, the reverse of the order in
  // BuildBackupRequest.
  BuildRestoreRequest(request, backupFile, SplitDatabaseString(copy).path);
  return RunServiceToItsEnd(env, clientLibrary, copy, userName, password, request, keepGoing);
}

void DropDatabase(platform::Env& env, const std::string& clientLibrary, const std::string& database,
                  const std::string& userName, const std::string& password) {
  CheckConnectParams(clientLibrary, database, userName, password);
  UseClientLibrary(clientLibrary);
  TDBConnection connection(env, database, userName, password, "");
  connection.Attach();
  fbclient::StatusVector status{};
  // A dropped database's handle is freed with it.
  connection.Api().isc_drop_database(status, connection.AttachmentHandle());
  fbclient::RaiseOnError(connection.Api(), status);
}

std::string DatabaseOnSameServer(const std::string& database, const std::string& path) {
  const std::string livePath = SplitDatabaseString(database).path;
  // The size test comes first because the subtraction would wrap around for a shorter string.
  // Without a matching tail there is no prefix to keep, and path is returned alone.
  if (database.size() < livePath.size() ||
      database.compare(database.size() - livePath.size(), livePath.size(), livePath) != 0) {
    return path;
  }
  // If "srv:/data/a.fdb" splits to the path "/data/a.fdb", the prefix "srv:" is kept, and
  // "/tmp/b.fdb" gives "srv:/tmp/b.fdb".
  return database.substr(0, database.size() - livePath.size()) + path;
}

}  // namespace updater
