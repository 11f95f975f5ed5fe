/*
 * Drives Windows services by passing each interface call on to one ANSI call of the service
 * control manager. The handle from OpenManager is needed by OpenService, whose own handle then
 * serves StartService, StopService and QueryStatus; the class keeps neither, so the caller closes
 * both through CloseHandle.
 */
#include "platform/win32/WindowsApi.h"

#include "core/Text.h"
#include "platform/win32/Win32ServiceControl.h"

namespace updater::platform::win32 {
namespace {

void CopyStatus(const SERVICE_STATUS& from, ServiceStatus& to) {
  to.currentState = from.dwCurrentState;
  to.checkPoint = from.dwCheckPoint;
  to.waitHint = from.dwWaitHint;
}

}  // namespace

Handle Win32ServiceControl::OpenManager(const std::string& machine) {
  const std::string ansiMachine = ToAnsiCodePage(machine);
  // An empty name becomes a null pointer, which means the local computer.
  return ToHandle(
      OpenSCManagerA(machine.empty() ? nullptr : ansiMachine.c_str(), nullptr, SC_MANAGER_CONNECT));
}

Handle Win32ServiceControl::OpenService(Handle manager, const std::string& name, std::uint32_t access) {
  return ToHandle(OpenServiceA(FromHandle<SC_HANDLE>(manager), ToAnsiCodePage(name).c_str(), access));
}

bool Win32ServiceControl::StartService(Handle service) {
  return StartServiceA(FromHandle<SC_HANDLE>(service), 0, nullptr) != FALSE;
}

bool Win32ServiceControl::StopService(Handle service, ServiceStatus& status) {
  // The manager fills the record also when it refuses a service that is not
  // active; a record it left untouched keeps state 0, "nothing reported".
  SERVICE_STATUS record{};
  const bool sent = ControlService(FromHandle<SC_HANDLE>(service), SERVICE_CONTROL_STOP, &record);
  CopyStatus(record, status);
  return sent;
}

bool Win32ServiceControl::QueryStatus(Handle service, ServiceStatus& status) {
  SERVICE_STATUS record{};
  // On failure status keeps what the caller had in it, unlike in StopService, which overwrites it
  // either way.
  if (!QueryServiceStatus(FromHandle<SC_HANDLE>(service), &record)) return false;
  CopyStatus(record, status);
  return true;
}

// Manager and service handles must be closed by CloseServiceHandle; the kernel's CloseHandle is
// not for them.
void Win32ServiceControl::CloseHandle(Handle handle) { CloseServiceHandle(FromHandle<SC_HANDLE>(handle)); }

}  // namespace updater::platform::win32
