/*
 * Drives services by running their scripts with one argument and judging the outcome by the exit
 * status alone.
 */
#include "platform/posix/services/InitScriptServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/services/ToolRun.h"

namespace updater::platform {

InitScriptServices::InitScriptServices(std::string folder) : folder_(std::move(folder)) {}

bool InitScriptServices::Knows(const std::string& name) {
  const std::string script = ScriptOf(name);
  struct stat info {};
  // stat follows links, so a link to a script counts as one, while a folder of that name does not.
  return stat(script.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(script.c_str(), X_OK) == 0;
}

ServiceStatus InitScriptServices::StatusOf(const std::string& name) {
  ServiceStatus status;
  // Any result other than 0 counts as stopped; no pending state is reported.
  status.currentState = RunTool({ScriptOf(name), "status"}) == 0 ? kServiceRunning : kServiceStopped;
  return status;
}

bool InitScriptServices::Start(const std::string& name) { return RunTool({ScriptOf(name), "start"}) == 0; }

bool InitScriptServices::Stop(const std::string& name) { return RunTool({ScriptOf(name), "stop"}) == 0; }

}  // namespace updater::platform
