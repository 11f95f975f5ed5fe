#pragma once

#include <string>

#include "platform/Registry.h"
#include "platform/posix/services/PosixServiceSettings.h"
#include "platform/posix/services/ServiceRunner.h"

namespace updater::platform {

// The services that neither systemd nor a SysV script knows, defined in the
// registry as on Windows: HKLM\SYSTEM\CurrentControlSet\Services\<name> with
// its command line in ImagePath and its account in ObjectName (root when
// empty or LocalSystem). Such a service runs as a supervised process:
// started detached in its own session, its pid kept in
// "<pidFolder>/<name>.pid", running while that process lives (start
// pending until it listens; see readyWaitMs) and stopped otherwise, stopped
// by SIGTERM and, after stopWaitMs, SIGKILL.
class SupervisedServices : public ServiceRunner {
 public:
  SupervisedServices(Registry& registry, PosixServiceSettings settings);

  bool Knows(const std::string& name) override;
  ServiceStatus StatusOf(const std::string& name) override;
  bool Start(const std::string& name) override;
  bool Stop(const std::string& name) override;

 private:
  std::string PidFileOf(const std::string& name) const;

  Registry& registry_;
  PosixServiceSettings settings_;
};

// The user a service runs as for its ObjectName: the account without its
// domain, and root for the names that mean the system itself.
std::string AccountFor(std::string objectName);

}  // namespace updater::platform
