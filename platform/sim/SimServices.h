#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/ServiceControl.h"
#include "platform/sim/HandleSource.h"

namespace updater::platform::sim {

// The service control manager of the simulated machine. A service walks a
// scripted sequence of status records: every status report (the record
// that comes back with the stop control, and each query) takes the next
// record, and the last one repeats. An accepted start or stop switches the
// service to its start or stop script.
class SimServices : public ServiceControl {
 public:
  SimServices(HandleSource& handles) : handles_(handles) {}

  // Defines (or redefines) a service resting in the given state.
  void DefineService(const std::string& name, ServiceState state);
  // The records that the next reports walk through, from now on.
  void ScriptReports(const std::string& name, std::vector<ServiceStatus> records);
  // The records an accepted start request begins (default: running).
  void ScriptStart(const std::string& name, std::vector<ServiceStatus> records);
  // The records an accepted stop control begins (default: stopped).
  void ScriptStop(const std::string& name, std::vector<ServiceStatus> records);

  // The state the service is in now (the record last reported).
  std::uint32_t StateOf(const std::string& name) const;
  // Open, close events in order: "open manager", "open service <name>",
  // "close service <name>", "close manager".
  const std::vector<std::string>& HandleEvents() const { return events_; }
  int OpenHandleCount() const { return static_cast<int>(managers_.size() + opened_.size()); }
  // The access mask of every service open, in order: a manager that grants
  // whatever includes the needed rights would not show a request for more.
  const std::vector<std::uint32_t>& AccessRequested() const { return accessRequested_; }

  Handle OpenManager(const std::string& machine) override;
  Handle OpenService(Handle manager, const std::string& name, std::uint32_t access) override;
  bool StartService(Handle service) override;
  bool StopService(Handle service, ServiceStatus& status) override;
  bool QueryStatus(Handle service, ServiceStatus& status) override;
  void CloseHandle(Handle handle) override;

 private:
  struct Service {
    std::string name;
    std::vector<ServiceStatus> reports;
    std::size_t next = 0;  // the record reported next
    std::vector<ServiceStatus> startScript;
    std::vector<ServiceStatus> stopScript;

    const ServiceStatus& Current() const;
    ServiceStatus Report();
  };
  struct OpenedService {
    std::string key;
    std::uint32_t access = 0;
  };

  Service& Find(const std::string& name);
  const Service& Find(const std::string& name) const;
  Service* Opened(Handle service, std::uint32_t neededAccess);

  HandleSource& handles_;
  std::map<std::string, Service> services_;  // by upper-cased name
  std::map<Handle, bool> managers_;
  std::map<Handle, OpenedService> opened_;
  std::vector<std::string> events_;
  std::vector<std::uint32_t> accessRequested_;
};

}  // namespace updater::platform::sim
