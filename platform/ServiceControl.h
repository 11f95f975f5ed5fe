#pragma once

#include <cstdint>
#include <string>

#include "platform/Handle.h"

namespace updater::platform {

// Service states as the service control manager numbers them.
enum ServiceState : std::uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};

// Access rights asked for when a service is opened.
inline constexpr std::uint32_t kServiceQueryStatus = 0x04;
inline constexpr std::uint32_t kServiceStart = 0x10;
inline constexpr std::uint32_t kServiceStop = 0x20;

struct ServiceStatus {
  std::uint32_t currentState = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;  // milliseconds
};

// The service control manager, one call per manager call so that the
// polling logic above it is written once.
class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // machine: empty for this computer. kNoHandle on failure, and on Linux for
  // any other machine, which it cannot reach.
  virtual Handle OpenManager(const std::string& machine) = 0;
  virtual Handle OpenService(Handle manager, const std::string& name, std::uint32_t access) = 0;
  // Fails when the service is already running.
  virtual bool StartService(Handle service) = 0;
  // Sends the stop control. The status is filled also when the manager
  // refuses because the service is not active (it then reports stopped).
  virtual bool StopService(Handle service, ServiceStatus& status) = 0;
  virtual bool QueryStatus(Handle service, ServiceStatus& status) = 0;
  // Closes a service or a manager handle.
  virtual void CloseHandle(Handle handle) = 0;
};

}  // namespace updater::platform
