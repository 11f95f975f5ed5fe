/*
 * Maps the service calls onto systemctl commands and stores no service state, so each status is
 * asked afresh. Knows goes by files and the init scripts, while StatusOf, Start and Stop run
 * systemctl. Start and Stop report success by its exit code; StatusOf goes by the printed word.
 */
#include "platform/posix/services/SystemdServices.h"

#include <sys/stat.h>

#include "platform/posix/services/ToolRun.h"

namespace updater::platform {
namespace {

constexpr std::uint32_t kPendingPollMs = 250;
constexpr const char* kUnitFolders[] = {"/etc/systemd/system", "/run/systemd/system", "/lib/systemd/system",
                                        "/usr/lib/systemd/system"};

bool PathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string UnitOf(const std::string& name) { return name + ".service"; }

}  // namespace

// Other words, such as "inactive" or "failed", and an empty one count as stopped.
ServiceState StateOfUnit(std::string word) {
  while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
  if (word == "active" || word == "reloading") return kServiceRunning;
  if (word == "activating") return kServiceStartPending;
  if (word == "deactivating") return kServiceStopPending;
  return kServiceStopped;
}

SystemdServices::SystemdServices(std::string runFolder, InitScriptServices& initScripts)
    : runFolder_(std::move(runFolder)), initScripts_(initScripts) {}

bool SystemdServices::Knows(const std::string& name) {
  // Unit files can be present on a machine that systemd does not run, so its run folder is checked
  // first.
  if (!PathExists(runFolder_)) return false;
  for (const char* folder : kUnitFolders) {
    if (PathExists(std::string(folder) + "/" + UnitOf(name))) return true;
  }
  return initScripts_.Knows(name);
}

ServiceStatus SystemdServices::StatusOf(const std::string& name) {
  std::string word;
  // The exit code is ignored: is-active also exits non-zero for units that are not active. If
  // systemctl cannot run, word stays empty and means stopped.
  RunTool({"systemctl", "is-active", UnitOf(name)}, &word);
  ServiceStatus status;
  status.currentState = StateOfUnit(word);
  if (status.currentState == kServiceStartPending || status.currentState == kServiceStopPending) {
    status.waitHint = kPendingPollMs;
  }
  return status;
}

bool SystemdServices::Start(const std::string& name) {
  return RunTool({"systemctl", "start", UnitOf(name)}) == 0;
}

bool SystemdServices::Stop(const std::string& name) {
  return RunTool({"systemctl", "stop", UnitOf(name)}) == 0;
}

}  // namespace updater::platform
