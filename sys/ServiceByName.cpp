#include <optional>

#include "sys/uQpxRout.h"

namespace updater {
namespace {

using platform::Handle;
using platform::kNoHandle;
using platform::ServiceStatus;

// Closes the service handle, then the manager handle, on every exit.
class OpenedService {
 public:
  OpenedService(platform::ServiceControl& scm, const std::string& machine, const std::string& name,
                std::uint32_t access)
      : scm_(scm) {
    manager_ = scm_.OpenManager(machine);
    if (manager_ != kNoHandle) service_ = scm_.OpenService(manager_, name, access);
  }
  ~OpenedService() {
    if (service_ != kNoHandle) scm_.CloseHandle(service_);
    if (manager_ != kNoHandle) scm_.CloseHandle(manager_);
  }
  OpenedService(const OpenedService&) = delete;
  OpenedService& operator=(const OpenedService&) = delete;

  bool IsOpen() const { return service_ != kNoHandle; }
  Handle Get() const { return service_; }

 private:
  platform::ServiceControl& scm_;
  Handle manager_ = kNoHandle;
  Handle service_ = kNoHandle;
};

// Polls until the service reports the target state. Leaves when a query
// fails or the check point falls; an equal check point keeps waiting, but a
// check point that has not risen for kServiceStallLimitMs of sleeping ends
// the wait so that a hung service cannot hang the updater.
void WaitForState(platform::Env& env, Handle service, std::uint32_t target, ServiceStatus& status) {
  std::uint64_t lastProgressMs = env.clock.MonotonicMs();
  std::uint32_t highestCheckPoint = status.checkPoint;
  while (status.currentState != target) {
    const std::uint32_t oldCheckPoint = status.checkPoint;
    env.clock.Sleep(status.waitHint);
    if (!env.services.QueryStatus(service, status)) break;
    if (status.checkPoint < oldCheckPoint) break;
    const std::uint64_t nowMs = env.clock.MonotonicMs();
    if (status.checkPoint > highestCheckPoint) {
      highestCheckPoint = status.checkPoint;
      lastProgressMs = nowMs;
    } else if (nowMs - lastProgressMs >= kServiceStallLimitMs) {
      break;
    }
  }
}

}  // namespace

bool StartServiceByName(platform::Env& env, const std::string& machine, const std::string& service) {
  ServiceStatus status;
  status.currentState = platform::kServiceStopped;
  OpenedService opened(env.services, machine, service,
                       platform::kServiceQueryStatus | platform::kServiceStart);
  if (!opened.IsOpen()) return false;
  if (env.services.StartService(opened.Get()) && env.services.QueryStatus(opened.Get(), status)) {
    WaitForState(env, opened.Get(), platform::kServiceRunning, status);
  }
  return status.currentState == platform::kServiceRunning;
}

bool StopServiceByName(platform::Env& env, const std::string& machine, const std::string& service) {
  OpenedService opened(env.services, machine, service,
                       platform::kServiceQueryStatus | platform::kServiceStop);
  if (!opened.IsOpen()) return false;
  ServiceStatus status;
  const bool stopSent = env.services.StopService(opened.Get(), status);
  // The record counts as reported also when the manager refuses the control.
  bool reported = stopSent || status.currentState != 0;
  if (stopSent && env.services.QueryStatus(opened.Get(), status)) {
    WaitForState(env, opened.Get(), platform::kServiceStopped, status);
  }
  return reported && status.currentState == platform::kServiceStopped;
}

std::uint32_t QueryServiceState(platform::Env& env, const std::string& machine,
                                const std::string& service) {
  OpenedService opened(env.services, machine, service, platform::kServiceQueryStatus);
  ServiceStatus status;
  if (!opened.IsOpen() || !env.services.QueryStatus(opened.Get(), status)) {
    return platform::kServiceStopped;
  }
  return status.currentState;
}

}  // namespace updater
