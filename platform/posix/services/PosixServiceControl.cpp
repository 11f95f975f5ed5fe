/*
 * Gives handles to the manager and to services, and passes each control on to the runner chosen
 * when the service was opened. Both kinds of handle live in one map and share one counter; an
 * entry without a runner is the manager. Controls go through ServiceWith, which checks handle and
 * access before a runner is called.
 */
#include "platform/posix/services/PosixServiceControl.h"

namespace updater::platform {
namespace {

// Service names become file names and command arguments: only plain ones.
bool IsPlainName(const std::string& name) {
  // A leading "-" could be taken for an option by a command, and barring a leading "." rules out
  // "." and "..". As "/" is not allowed below, a name cannot lead out of its folder.
  if (name.empty() || name[0] == '.' || name[0] == '-' || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// systemd_ is given initScripts_, so initScripts_ must stay declared before it in the class:
// members are built in that order.
PosixServiceControl::PosixServiceControl(Registry& registry, PosixServiceSettings settings)
    : initScripts_(settings.initScriptFolder),
      systemd_(settings.systemdRunFolder, initScripts_),
      supervised_(registry, settings) {}

PosixServiceControl::~PosixServiceControl() = default;

Handle PosixServiceControl::OpenManager(const std::string& machine) {
  if (!machine.empty()) return kNoHandle;  // other machines are not reachable from here
  const Handle handle = nextHandle_++;
  handles_[handle] = Opened{};
  return handle;
}

Handle PosixServiceControl::OpenService(Handle manager, const std::string& name, std::uint32_t access) {
  const auto it = handles_.find(manager);
  // A service's handle has a runner and so cannot serve as a manager.
  if (it == handles_.end() || it->second.runner != nullptr || !IsPlainName(name)) return kNoHandle;
  // The first runner that knows the name wins, so the order decides when several do.
  ServiceRunner* const inOrder[] = {&systemd_, &initScripts_, &supervised_};
  ServiceRunner* runner = nullptr;
  for (ServiceRunner* candidate : inOrder) {
    if (candidate->Knows(name)) {
      runner = candidate;
      break;
    }
  }
  if (runner == nullptr) return kNoHandle;
  const Handle handle = nextHandle_++;
  handles_[handle] = Opened{runner, name, access};
  return handle;
}

const PosixServiceControl::Opened* PosixServiceControl::ServiceWith(Handle handle,
                                                                    std::uint32_t access) const {
  const auto it = handles_.find(handle);
  // One bit in common with the access stored at opening is enough.
  if (it == handles_.end() || it->second.runner == nullptr || !(it->second.access & access)) return nullptr;
  return &it->second;
}

bool PosixServiceControl::StartService(Handle handle) {
  const Opened* service = ServiceWith(handle, kServiceStart);
  if (service == nullptr) return false;
  // As the SCM does: a service that is not stopped refuses the start.
  if (service->runner->StatusOf(service->name).currentState != kServiceStopped) return false;
  return service->runner->Start(service->name);
}

bool PosixServiceControl::StopService(Handle handle, ServiceStatus& status) {
  const Opened* service = ServiceWith(handle, kServiceStop);
  if (service == nullptr) return false;
  // Filled before the refusal below, so the caller sees the state even when the call returns
  // false.
  status = service->runner->StatusOf(service->name);
  // As the SCM does: a stopped service refuses the control, reporting 1.
  if (status.currentState == kServiceStopped) return false;
  const bool stopped = service->runner->Stop(service->name);
  // Asked again, since success needs both the runner's word and a state that reads as stopped.
  status = service->runner->StatusOf(service->name);
  return stopped && status.currentState == kServiceStopped;
}

bool PosixServiceControl::QueryStatus(Handle handle, ServiceStatus& status) {
  const Opened* service = ServiceWith(handle, kServiceQueryStatus);
  if (service == nullptr) return false;
  status = service->runner->StatusOf(service->name);
  return true;
}

// Forgets the handle only: the service keeps its state, and closing the manager leaves service
// handles open.
void PosixServiceControl::CloseHandle(Handle handle) { handles_.erase(handle); }

}  // namespace updater::platform
