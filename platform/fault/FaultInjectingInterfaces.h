#pragma once

// The platform interfaces other than the file system, each wrapping any
// implementation with its calls counted and failed as the injector says. A
// failed call does not reach the wrapped one.

#include <string>

#include "platform/Clock.h"
#include "platform/DynamicLibraries.h"
#include "platform/Folders.h"
#include "platform/Processes.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "platform/ServiceControl.h"
#include "platform/fault/FaultInjector.h"

namespace updater::platform::fault {

class FaultInjectingServices : public ServiceControl {
 public:
  FaultInjectingServices(ServiceControl& services, FaultInjector& faults)
      : services_(services), faults_(faults) {}
  Handle OpenManager(const std::string& machine) override;
  Handle OpenService(Handle manager, const std::string& name, std::uint32_t access) override;
  bool StartService(Handle service) override;
  bool StopService(Handle service, ServiceStatus& status) override;
  bool QueryStatus(Handle service, ServiceStatus& status) override;
  void CloseHandle(Handle handle) override;

 private:
  ServiceControl& services_;
  FaultInjector& faults_;
};

class FaultInjectingRegistry : public Registry {
 public:
  FaultInjectingRegistry(Registry& registry, FaultInjector& faults)
      : registry_(registry), faults_(faults) {}
  bool KeyExists(const std::string& key) override;
  Handle OpenKeyReadOnly(const std::string& key) override;
  bool ReadText(Handle key, const std::string& valueName, std::string& text) override;
  void CloseKey(Handle key) override;

 private:
  Registry& registry_;
  FaultInjector& faults_;
};

class FaultInjectingProcesses : public Processes {
 public:
  FaultInjectingProcesses(Processes& processes, FaultInjector& faults)
      : processes_(processes), faults_(faults) {}
  std::optional<std::vector<ProcessEntry>> Snapshot() override;
  bool Terminate(const ProcessEntry& process) override;
  bool AdjustDebugPrivilege(bool enable) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  Handle StartProgram(const ProgramStart& start) override;
  std::uint32_t WaitAndClose(Handle program) override;

 private:
  Processes& processes_;
  FaultInjector& faults_;
};

// Reading the clock and sleeping cannot fail; they are counted.
class CountingClock : public Clock {
 public:
  CountingClock(Clock& clock, FaultInjector& faults) : clock_(clock), faults_(faults) {}
  LocalTime Now() override;
  std::string FormatShortDate(const LocalTime& time) override;
  std::string FormatLongTime(const LocalTime& time) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t MonotonicMs() override;

 private:
  Clock& clock_;
  FaultInjector& faults_;
};

class FaultInjectingLibraries : public DynamicLibraries {
 public:
  FaultInjectingLibraries(DynamicLibraries& libraries, FaultInjector& faults)
      : libraries_(libraries), faults_(faults) {}
  Handle Load(const std::string& fileName) override;
  void* Symbol(Handle library, const std::string& name) override;
  void Unload(Handle library) override;
  // The injected failure's text after a failed Load, else the wrapped one's.
  std::string LastError() override;

 private:
  DynamicLibraries& libraries_;
  FaultInjector& faults_;
  std::string injectedError_;
};

// FindResource, LoadResource and LockResource, failed one by one; the last
// two are reached only for a resource that is there.
class FaultInjectingResources : public Resources {
 public:
  FaultInjectingResources(Resources& resources, FaultInjector& faults)
      : resources_(resources), faults_(faults) {}
  LoadedResource Load(const std::string& type, const std::string& name) override;

 private:
  Resources& resources_;
  FaultInjector& faults_;
};

class FaultInjectingFolders : public Folders {
 public:
  FaultInjectingFolders(Folders& folders, FaultInjector& faults) : folders_(folders), faults_(faults) {}
  std::string ExecutableFolder() override;
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) override;
  std::string CurrentFolder() override;
  std::string MachineLockFolder() override;

 private:
  Folders& folders_;
  FaultInjector& faults_;
};

}  // namespace updater::platform::fault
