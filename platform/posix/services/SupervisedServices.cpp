/*
 * Runs services described in the registry as detached processes: the registry key says what to
 * launch, the pid file says what is running. Start turns the key into an argument list, an account
 * and a log path, launches the program and records its pid and start time. StatusOf and Stop begin
 * from that record, not from memory, so another instance with the same settings can handle a
 * service this one started. Stop removes the record once the process is gone.
 */
#include "platform/posix/services/SupervisedServices.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "core/WindowsCommandLine.h"
#include "platform/posix/services/SupervisedProcess.h"

namespace updater::platform {
namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

struct ServiceKey {
  std::string imagePath;
  std::string objectName;
};

// The service's key, read at once; nothing when the key is missing.
bool ReadServiceKey(Registry& registry, const std::string& name, ServiceKey& key) {
  const Handle handle = registry.OpenKeyReadOnly(kServicesKey + name);
  if (handle == kNoHandle) return false;
  registry.ReadText(handle, "ImagePath", key.imagePath);
  registry.ReadText(handle, "ObjectName", key.objectName);
  registry.CloseKey(handle);
  return true;
}

}  // namespace

// Folding serves only the comparison, so the returned name keeps its letter case: "CORP\SvcUser"
// gives "SvcUser", while "NT AUTHORITY\SYSTEM" is cut to "SYSTEM", folds to "system" and gives
// root.
std::string AccountFor(std::string objectName) {
  const auto cut = objectName.find_last_of('\\');
  if (cut != std::string::npos) objectName = objectName.substr(cut + 1);
  std::string folded;
  for (char c : objectName) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (folded.empty() || folded == "localsystem" || folded == "system") return "root";
  return objectName;
}

SupervisedServices::SupervisedServices(Registry& registry, PosixServiceSettings settings)
    : registry_(registry), settings_(std::move(settings)) {}

std::string SupervisedServices::PidFileOf(const std::string& name) const {
  return settings_.pidFolder + "/" + name + ".pid";
}

bool SupervisedServices::Knows(const std::string& name) {
  ServiceKey key;
  // A key without an ImagePath has nothing to launch, so it does not count as a service.
  return ReadServiceKey(registry_, name, key) && !key.imagePath.empty();
}

ServiceStatus SupervisedServices::StatusOf(const std::string& name) {
  ServiceStatus status;
  const auto pid = ReadPidFile(PidFileOf(name));
  if (!pid || !IsAlive(*pid)) {
    status.currentState = kServiceStopped;
    return status;
  }
  status.currentState = kServiceRunning;
  if (settings_.readyWaitMs == 0) return status;
  const std::uint64_t sinceStart = MillisecondsSinceStart(*pid);
  // Sockets are looked at only inside the window; once readyWaitMs has passed, a live process
  // counts as running even if it never listens. At 250 ms the checkpoint is 250 / 100 + 1 = 3.
  if (sinceStart < settings_.readyWaitMs && !ListensOnTcp(pid->pid)) {
    constexpr std::uint32_t kPollMs = 100;
    status.currentState = kServiceStartPending;
    // Rises while the wait lasts, so that the caller keeps waiting.
    status.checkPoint = static_cast<std::uint32_t>(sinceStart / kPollMs) + 1;
    status.waitHint = kPollMs;
  }
  return status;
}

bool SupervisedServices::Start(const std::string& name) {
  ServiceKey key;
  if (!ReadServiceKey(registry_, name, key)) return false;
  DetachedStart start;
  start.argv = SplitWindowsCommandLine(key.imagePath);
  start.account = AccountFor(key.objectName);
  start.logFile = settings_.logFolder + "/" + name + ".log";
  // The results are ignored because an existing folder also makes mkdir fail.
  mkdir(settings_.pidFolder.c_str(), 0755);
  mkdir(settings_.logFolder.c_str(), 0755);
  std::string failure;
  const auto started = StartDetached(start, failure);
  if (!started) {
    // The manager only answers yes or no; the reason goes to the service's log.
    std::ofstream(start.logFile, std::ios::app)
        << "velmora-services: " << name << " not started: " << failure << "\n";
    return false;
  }
  if (!WritePidFile(PidFileOf(name), *started)) {
    // Unsupervised it could never be stopped through us: do not leave it.
    StopProcess(*started, settings_.stopWaitMs);
    return false;
  }
  return true;
}

bool SupervisedServices::Stop(const std::string& name) {
  const std::string pidFile = PidFileOf(name);
  const auto pid = ReadPidFile(pidFile);
  // No readable pid file counts as stopped. When the process survives, the file stays so that a
  // later Stop can find it.
  const bool stopped = !pid || StopProcess(*pid, settings_.stopWaitMs);
  if (stopped) unlink(pidFile.c_str());
  return stopped;
}

}  // namespace updater::platform
