/*
 * Declares the Windows form of the service control interface; it adds no fields, so callers hold
 * the manager and service handles themselves and give them back through CloseHandle.
 */
#pragma once

#include "platform/ServiceControl.h"

namespace updater::platform::win32 {

// The service control manager through the ANSI service calls.
class Win32ServiceControl : public ServiceControl {
 public:
  Handle OpenManager(const std::string& machine) override;
  Handle OpenService(Handle manager, const std::string& name, std::uint32_t access) override;
  bool StartService(Handle service) override;
  bool StopService(Handle service, ServiceStatus& status) override;
  bool QueryStatus(Handle service, ServiceStatus& status) override;
  void CloseHandle(Handle handle) override;
};

}  // namespace updater::platform::win32
