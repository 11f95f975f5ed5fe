#pragma once

#include <string>

#include "platform/ServiceControl.h"

namespace updater::platform {

// One way this machine runs services: systemd's units, the SysV scripts, or
// the processes that the updater supervises for the services defined in the
// registry. A runner starts, stops and tells the state of the services it
// knows; the Windows manager's own rules (handles, access rights, which
// state refuses which control) are PosixServiceControl's, once for all
// runners. Names reach a runner only after the manager found them plain.
class ServiceRunner {
 public:
  virtual ~ServiceRunner() = default;

  // Whether the service is this runner's to drive.
  virtual bool Knows(const std::string& name) = 0;
  // The state as the Windows manager would report it, with the check point
  // and wait hint that a caller waiting on a pending state polls by.
  virtual ServiceStatus StatusOf(const std::string& name) = 0;
  // Called only for a stopped service.
  virtual bool Start(const std::string& name) = 0;
  // Called only for a service that is not stopped; returns once it stopped
  // or the stop failed.
  virtual bool Stop(const std::string& name) = 0;
};

}  // namespace updater::platform
