#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/Registry.h"
#include "platform/ServiceControl.h"
#include "platform/posix/services/InitScriptServices.h"
#include "platform/posix/services/PosixServiceSettings.h"
#include "platform/posix/services/SupervisedServices.h"
#include "platform/posix/services/SystemdServices.h"

namespace updater::platform {

// The service control manager on Linux. Which runner drives a service is
// decided when it is opened, in this order: systemd, while it runs, for its
// units and for the SysV scripts it runs as units; else the SysV script of
// the name; else the registry's definition, run as a supervised process.
// The manager keeps the Windows rules for all of them: only plain names
// and the local machine open, a control needs the access it was opened
// with, a service that is not stopped refuses a start, a stopped one
// refuses a stop (reporting stopped), and a stop returns once the service
// is gone.
class PosixServiceControl : public ServiceControl {
 public:
  explicit PosixServiceControl(Registry& registry, PosixServiceSettings settings = {});
  ~PosixServiceControl() override;

  Handle OpenManager(const std::string& machine) override;
  Handle OpenService(Handle manager, const std::string& name, std::uint32_t access) override;
  bool StartService(Handle service) override;
  bool StopService(Handle service, ServiceStatus& status) override;
  bool QueryStatus(Handle service, ServiceStatus& status) override;
  void CloseHandle(Handle handle) override;

 private:
  struct Opened {
    ServiceRunner* runner = nullptr;  // none: the manager itself
    std::string name;
    std::uint32_t access = 0;
  };

  // The opened service with the access asked for, or null.
  const Opened* ServiceWith(Handle handle, std::uint32_t access) const;

  InitScriptServices initScripts_;
  SystemdServices systemd_;
  SupervisedServices supervised_;
  Handle nextHandle_ = 1;
  std::map<Handle, Opened> handles_;
};

}  // namespace updater::platform
