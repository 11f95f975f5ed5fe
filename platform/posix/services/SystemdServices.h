#pragma once

#include <string>

#include "platform/posix/services/InitScriptServices.h"
#include "platform/posix/services/ServiceRunner.h"

namespace updater::platform {

// systemd's units, driven through systemctl, while systemd runs (its run
// folder, /run/systemd/system, exists). A service is a unit "<name>.service"
// in one of systemd's unit folders, or a SysV script of its name, which
// systemd runs as a unit of that name. A unit that is activating or
// deactivating is start or stop pending, as a Windows service is while it
// starts or stops; systemd tells no progress, so the wait hint only paces
// the caller's polling.
class SystemdServices : public ServiceRunner {
 public:
  SystemdServices(std::string runFolder, InitScriptServices& initScripts);

  bool Knows(const std::string& name) override;
  ServiceStatus StatusOf(const std::string& name) override;
  bool Start(const std::string& name) override;
  bool Stop(const std::string& name) override;

 private:
  std::string runFolder_;
  InitScriptServices& initScripts_;
};

// The manager's state for systemctl's word for a unit's state (is-active),
// line end included.
ServiceState StateOfUnit(std::string word);

}  // namespace updater::platform
