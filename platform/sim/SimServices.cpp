/*
 * Plays a service control manager from scripts held in memory. Opening a manager and then a
 * service yields handles, and each control call turns its handle back into a service through
 * Opened, which also checks the access asked for at opening. An accepted start or stop copies a
 * script into the service's reports and rewinds its position, which later queries move forward.
 * Opens and closes are logged in the order they happen.
 */
#include "platform/sim/SimServices.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

// The position counts the reports already taken, so the last one is at next - 1. With three
// records, next 0 and 1 give index 0, next 2 gives 1, and next 5 gives 2. Zero is handled apart
// because next is unsigned: 0 - 1 would wrap and pick the last record.
const ServiceStatus& SimServices::Service::Current() const {
  return reports[next == 0 ? 0 : std::min(next - 1, reports.size() - 1)];
}

ServiceStatus SimServices::Service::Report() {
  const ServiceStatus record = reports[std::min(next, reports.size() - 1)];
  ++next;
  return record;
}

void SimServices::DefineService(const std::string& name, ServiceState state) {
  Service service;
  service.name = name;
  service.reports = {{state, 0, 0}};
  service.startScript = {{kServiceRunning, 0, 0}};
  service.stopScript = {{kServiceStopped, 0, 0}};
  services_[UpperLatin(name)] = std::move(service);
}

void SimServices::ScriptReports(const std::string& name, std::vector<ServiceStatus> records) {
  // Current and Report compute size() - 1, which would wrap on an empty list and index outside it.
  if (records.empty()) throw std::invalid_argument("a service script needs a record");
  Service& service = Find(name);
  service.reports = std::move(records);
  service.next = 0;
}

void SimServices::ScriptStart(const std::string& name, std::vector<ServiceStatus> records) {
  if (records.empty()) throw std::invalid_argument("a service script needs a record");
  Find(name).startScript = std::move(records);
}

void SimServices::ScriptStop(const std::string& name, std::vector<ServiceStatus> records) {
  if (records.empty()) throw std::invalid_argument("a service script needs a record");
  Find(name).stopScript = std::move(records);
}

std::uint32_t SimServices::StateOf(const std::string& name) const {
  return Find(name).Current().currentState;
}

SimServices::Service& SimServices::Find(const std::string& name) {
  const auto found = services_.find(UpperLatin(name));
  if (found == services_.end()) throw std::invalid_argument("no simulated service " + name);
  return found->second;
}

const SimServices::Service& SimServices::Find(const std::string& name) const {
  const auto found = services_.find(UpperLatin(name));
  if (found == services_.end()) throw std::invalid_argument("no simulated service " + name);
  return found->second;
}

// Null for a handle that is not an open service, or one opened without every needed right. The
// service is looked up by key on each call, so a redefinition also reaches handles that are
// already open.
SimServices::Service* SimServices::Opened(Handle service, std::uint32_t neededAccess) {
  const auto found = opened_.find(service);
  if (found == opened_.end() || (found->second.access & neededAccess) != neededAccess) {
    return nullptr;
  }
  const auto known = services_.find(found->second.key);
  return known == services_.end() ? nullptr : &known->second;
}

Handle SimServices::OpenManager(const std::string& machine) {
  // Only this computer is there; a remote manager cannot be reached.
  if (!machine.empty()) return kNoHandle;
  const Handle manager = handles_.Next();
  managers_[manager] = true;
  events_.push_back("open manager");
  return manager;
}

Handle SimServices::OpenService(Handle manager, const std::string& name, std::uint32_t access) {
  // Recorded before the checks, so refused opens are listed too.
  accessRequested_.push_back(access);
  if (managers_.count(manager) == 0 || services_.count(UpperLatin(name)) == 0) return kNoHandle;
  const Handle service = handles_.Next();
  opened_[service] = {UpperLatin(name), access};
  events_.push_back("open service " + services_.at(UpperLatin(name)).name);
  return service;
}

bool SimServices::StartService(Handle handle) {
  Service* service = Opened(handle, kServiceStart);
  // The manager refuses to start a service that is not stopped.
  if (service == nullptr || service->Current().currentState != kServiceStopped) return false;
  // A copy, so the script can run again. No record is consumed here: the first query after the
  // start returns record 0.
  service->reports = service->startScript;
  service->next = 0;
  return true;
}

bool SimServices::StopService(Handle handle, ServiceStatus& status) {
  Service* service = Opened(handle, kServiceStop);
  if (service == nullptr) return false;
  if (service->Current().currentState == kServiceStopped) {
    // Refused as not active; the record still says where the service is.
    status = {kServiceStopped, 0, 0};
    return false;
  }
  service->reports = service->stopScript;
  service->next = 0;
  // Takes record 0 of the stop script, so the next query returns record 1, or record 0 again when
  // it is the only one.
  status = service->Report();
  return true;
}

bool SimServices::QueryStatus(Handle handle, ServiceStatus& status) {
  Service* service = Opened(handle, kServiceQueryStatus);
  if (service == nullptr) return false;
  status = service->Report();
  return true;
}

void SimServices::CloseHandle(Handle handle) {
  // A handle found in neither map is ignored and logs nothing.
  if (const auto service = opened_.find(handle); service != opened_.end()) {
    events_.push_back("close service " + services_.at(service->second.key).name);
    opened_.erase(service);
  } else if (managers_.erase(handle) > 0) {
    events_.push_back("close manager");
  }
}

}  // namespace updater::platform::sim
