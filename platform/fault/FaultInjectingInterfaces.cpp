/*
 * Forwards the calls for services, registry, processes, clock, libraries, resources and folders to
 * wrapped objects, after telling a shared injector about each. Calls with a failure result ask
 * Fails first and, when told to fail, return that result without reaching the wrapped object.
 * Calls without one, and those that release something, are only counted and then forwarded.
 * Loading a library also keeps an error text for LastError, and loading a resource is split into
 * three separate failures.
 */
#include "platform/fault/FaultInjectingInterfaces.h"

namespace updater::platform::fault {

Handle FaultInjectingServices::OpenManager(const std::string& machine) {
  return faults_.Fails("OpenManager") ? kNoHandle : services_.OpenManager(machine);
}

Handle FaultInjectingServices::OpenService(Handle manager, const std::string& name, std::uint32_t access) {
  return faults_.Fails("OpenService") ? kNoHandle : services_.OpenService(manager, name, access);
}

bool FaultInjectingServices::StartService(Handle service) {
  return !faults_.Fails("StartService") && services_.StartService(service);
}

// On an injected failure status is not filled, so the caller still sees the values it passed in.
bool FaultInjectingServices::StopService(Handle service, ServiceStatus& status) {
  return !faults_.Fails("StopService") && services_.StopService(service, status);
}

bool FaultInjectingServices::QueryStatus(Handle service, ServiceStatus& status) {
  return !faults_.Fails("QueryStatus") && services_.QueryStatus(service, status);
}

void FaultInjectingServices::CloseHandle(Handle handle) {
  faults_.Count("CloseHandle");
  services_.CloseHandle(handle);
}

bool FaultInjectingRegistry::KeyExists(const std::string& key) {
  return !faults_.Fails("KeyExists") && registry_.KeyExists(key);
}

Handle FaultInjectingRegistry::OpenKeyReadOnly(const std::string& key) {
  return faults_.Fails("OpenKeyReadOnly") ? kNoHandle : registry_.OpenKeyReadOnly(key);
}

bool FaultInjectingRegistry::ReadText(Handle key, const std::string& valueName, std::string& text) {
  return !faults_.Fails("ReadText") && registry_.ReadText(key, valueName, text);
}

void FaultInjectingRegistry::CloseKey(Handle key) {
  faults_.Count("CloseKey");
  registry_.CloseKey(key);
}

// nullopt stands for a snapshot that could not be taken, which differs from an empty list of
// processes.
std::optional<std::vector<ProcessEntry>> FaultInjectingProcesses::Snapshot() {
  if (faults_.Fails("Snapshot")) return std::nullopt;
  return processes_.Snapshot();
}

// The executable goes along with the kind, so the injector is told which process the call
// concerns.
bool FaultInjectingProcesses::Terminate(const ProcessEntry& process) {
  return !faults_.Fails("Terminate", {process.executable}) && processes_.Terminate(process);
}

bool FaultInjectingProcesses::AdjustDebugPrivilege(bool enable) {
  return !faults_.Fails("AdjustDebugPrivilege") && processes_.AdjustDebugPrivilege(enable);
}

std::uint32_t FaultInjectingProcesses::SetErrorMode(std::uint32_t mode) {
  faults_.Count("SetErrorMode");
  return processes_.SetErrorMode(mode);
}

Handle FaultInjectingProcesses::StartProgram(const ProgramStart& start) {
  return faults_.Fails("StartProgram", {start.program}) ? kNoHandle : processes_.StartProgram(start);
}

// Must be forwarded each time: the wrapped call also closes the handle, and an exit code leaves no
// room to report a failure.
std::uint32_t FaultInjectingProcesses::WaitAndClose(Handle program) {
  faults_.Count("WaitAndClose");
  return processes_.WaitAndClose(program);
}

LocalTime CountingClock::Now() {
  faults_.Count("Now");
  return clock_.Now();
}

std::string CountingClock::FormatShortDate(const LocalTime& time) {
  faults_.Count("FormatShortDate");
  return clock_.FormatShortDate(time);
}

std::string CountingClock::FormatLongTime(const LocalTime& time) {
  faults_.Count("FormatLongTime");
  return clock_.FormatLongTime(time);
}

void CountingClock::Sleep(std::uint32_t milliseconds) {
  faults_.Count("Sleep");
  clock_.Sleep(milliseconds);
}

std::uint64_t CountingClock::MonotonicMs() {
  faults_.Count("MonotonicMs");
  return clock_.MonotonicMs();
}

// The text is built here because the wrapped object never saw the call and has no error for it.
// Loading fb.dll, for example, leaves "fb.dll: simulated load failure" for LastError.
Handle FaultInjectingLibraries::Load(const std::string& fileName) {
  if (faults_.Fails("Load", {fileName})) {
    injectedError_ = fileName + ": simulated load failure";
    return kNoHandle;
  }
  // Without this, the text of an earlier injected failure would hide the real error if the wrapped
  // load fails now.
  injectedError_.clear();
  return libraries_.Load(fileName);
}

void* FaultInjectingLibraries::Symbol(Handle library, const std::string& name) {
  return faults_.Fails("Symbol") ? nullptr : libraries_.Symbol(library, name);
}

void FaultInjectingLibraries::Unload(Handle library) {
  faults_.Count("Unload");
  libraries_.Unload(library);
}

// An empty injectedError_ means the last Load was forwarded. The injected text is never empty,
// even for an empty file name, because of its fixed ending.
std::string FaultInjectingLibraries::LastError() {
  faults_.Count("LastError");
  return injectedError_.empty() ? libraries_.LastError() : injectedError_;
}

// Turns one wrapped Load into up to three questions to the injector. A missing resource asks only
// FindResource; one that is found goes on to LoadResource and LockResource.
LoadedResource FaultInjectingResources::Load(const std::string& type, const std::string& name) {
  // The default LoadedResource already says kNotFound and holds no bytes.
  if (faults_.Fails("FindResource")) return {};
  LoadedResource loaded = resources_.Load(type, name);
  if (loaded.failure == ResourceFailure::kNotFound) return loaded;
  // The resource has really been loaded by now; an injected failure here or in the next step drops
  // its bytes and returns only the reason.
  if (faults_.Fails("LoadResource")) return {ResourceFailure::kNotLoaded, {}};
  if (faults_.Fails("LockResource")) return {ResourceFailure::kNotLocked, {}};
  return loaded;
}

std::string FaultInjectingFolders::ExecutableFolder() {
  faults_.Count("ExecutableFolder");
  return folders_.ExecutableFolder();
}

// A length of 0 is the interface's sign of failure; folder is left as the caller passed it.
std::size_t FaultInjectingFolders::GetWindowsDirectory(std::string& folder, std::size_t bufferSize) {
  return faults_.Fails("GetWindowsDirectory") ? 0 : folders_.GetWindowsDirectory(folder, bufferSize);
}

std::string FaultInjectingFolders::CurrentFolder() {
  faults_.Count("CurrentFolder");
  return folders_.CurrentFolder();
}

std::string FaultInjectingFolders::MachineLockFolder() {
  faults_.Count("MachineLockFolder");
  return folders_.MachineLockFolder();
}

}  // namespace updater::platform::fault
