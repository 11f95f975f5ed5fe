#pragma once

#include <cstdint>
#include <string>

namespace updater::platform {

// Where the Linux service managers look and how long they wait.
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

}  // namespace updater::platform
