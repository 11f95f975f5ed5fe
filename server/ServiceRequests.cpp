/*
 * Fills parameter blocks for the Firebird Services API and names the service manager that takes
 * them. Each builder appends to the caller's block, the version or action bytes first and the
 * arguments after them, and sends nothing itself.
 */
#include "server/ServiceRequests.h"

#include "core/SecretText.h"
#include "fbclient/ClientText.h"

namespace updater {

std::string ServiceManagerName(const TDatabaseParts& parts) {
  if (parts.kind == TDatabaseKind::Local) return "service_mgr";
  // The server part keeps its port: "localhost/3051:C:\a.fdb" gives "localhost/3051:service_mgr".
  return fbclient::ToClientText(parts.server) + ":service_mgr";
}

void BuildServiceAttachBlock(fbclient::ParameterBlock& spb, const std::string& userName,
                             const std::string& password) {
  const SecretText clientPassword(fbclient::ToClientText(password));
  // The version pair has to open the block, before any tagged value.
  spb.Byte(isc_spb_version).Byte(isc_spb_current_version);
  spb.String(isc_spb_user_name, fbclient::ToClientText(userName))
      .String(isc_spb_password, clientPassword.Text());
}

void BuildShutdownRequest(fbclient::ParameterBlock& request, const std::string& databasePath) {
  request.Byte(isc_action_svc_properties)
      .String2(isc_spb_dbname, fbclient::ToClientText(databasePath))
      .Int32(isc_spb_prp_shutdown_db, 1);
}

void BuildOnlineRequest(fbclient::ParameterBlock& request, const std::string& databasePath) {
  // Online is a flag in the options mask, while shutdown is an item of its own that carries
  // seconds.
  request.Byte(isc_action_svc_properties)
      .String2(isc_spb_dbname, fbclient::ToClientText(databasePath))
      .Int32(isc_spb_options, isc_spb_prp_db_online);
}

void BuildBackupRequest(fbclient::ParameterBlock& request, const std::string& databasePath,
                        const std::string& backupFile) {
  request.Byte(isc_action_svc_backup)
      .String2(isc_spb_dbname, fbclient::ToClientText(databasePath))
      .String2(isc_spb_bkp_file, fbclient::ToClientText(backupFile))
      .Int32(isc_spb_options, isc_spb_bkp_no_garbage_collect);
}

void BuildRestoreRequest(fbclient::ParameterBlock& request, const std::string& backupFile,
                         const std::string& databasePath) {
  // The tags are those of a backup; the action byte alone turns the direction round, so swapped
  // paths would still build a well-formed request.
  request.Byte(isc_action_svc_restore)
      .String2(isc_spb_bkp_file, fbclient::ToClientText(backupFile))
      .String2(isc_spb_dbname, fbclient::ToClientText(databasePath))
      .Int32(isc_spb_options, isc_spb_res_create);
}

}  // namespace updater
