#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/Registry.h"
#include "platform/ServiceControl.h"

namespace updater::platform {

struct PosixServiceSettings {
  // "<name>.pid" files of the supervised services.
  std::string pidFolder = "/run/velmora-services";
  // "<name>.log": standard output and error of the supervised services.
  std::string logFolder = "/var/log/velmora-services";
  // A SysV script of the service's name here is used instead of the registry.
  std::string initScriptFolder = "/etc/init.d";
  // Present when systemd runs; its units are then used before anything else.
  std::string systemdRunFolder = "/run/systemd/system";
  // How long a stop waits after SIGTERM before it sends SIGKILL.
  std::uint32_t stopWaitMs = 20000;
  // A supervised service counts as start pending until its process listens
  // on a TCP port, for at most this long after its start: as a Windows
  // service reports running once it serves, so that a caller that waits for
  // the running state can connect at once. 0: running as soon as started.
  std::uint32_t readyWaitMs = 10000;
};

// The service control manager on Linux. A service that the machine's own
// manager knows (a systemd unit while systemd runs, else an /etc/init.d
// script) is driven through it; a systemd unit that is activating or
// deactivating is start or stop pending. Any other service is defined in the
// registry as on Windows, HKLM\SYSTEM\CurrentControlSet\Services\<name>
// with its command line in ImagePath and its account in ObjectName (root
// when empty or LocalSystem), and runs as a supervised process: started
// detached in its own session, its pid kept in "<pidFolder>/<name>.pid",
// running (4) while that process lives (start pending, 2, until it listens;
// see readyWaitMs) and stopped (1) otherwise, stopped by SIGTERM and, after
// stopWaitMs, SIGKILL. A stop control returns once the process is gone.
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
  enum class Kind { kManager, kSystemd, kSysV, kSupervised };
  struct Opened {
    Kind kind = Kind::kManager;
    std::string name;
    std::uint32_t access = 0;
  };

  ServiceState StateOf(const Opened& service);

  Registry& registry_;
  PosixServiceSettings settings_;
  Handle nextHandle_ = 1;
  std::map<Handle, Opened> handles_;
};

}  // namespace updater::platform
