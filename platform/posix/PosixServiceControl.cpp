/*
 * Answers service manager calls by driving each service in one of three ways: through systemctl,
 * through its init script, or as a process started here and tracked by a pid file. OpenService
 * makes that choice once and keeps it in handles_ with the name and the access asked for. Later
 * calls look the handle up, check its access bits and branch on the kind. StateOf asks the system
 * anew each time, so a start or stop is decided on the present state, not on a remembered one.
 */
#include "platform/posix/PosixServiceControl.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/WindowsCommandLine.h"
#include "platform/posix/ChildEnvironment.h"
#include "platform/posix/SupervisedProcess.h"

namespace updater::platform {
namespace {

constexpr std::uint32_t kPendingPollMs = 250;
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kSystemdUnitFolders[] = {"/etc/systemd/system", "/run/systemd/system",
                                               "/lib/systemd/system", "/usr/lib/systemd/system"};

// Service names become file names and command arguments: only plain ones.
bool IsPlainName(const std::string& name) {
  // A leading dash would be read as an option by the command that gets the name, and the leading
  // dot rules out "." and "..". The slash is missing from the set below, so a name cannot lead out
  // of the folder it is appended to.
  if (name.empty() || name[0] == '.' || name[0] == '-' || name.size() > 200) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Runs a program without a shell; its exit code, or -1. Its standard
// output goes to output when one is given, else is discarded.
int Run(const std::vector<std::string>& words, std::string* output = nullptr) {
  std::vector<char*> argv;
  for (const auto& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  int pipeEnds[2] = {-1, -1};
  // Both ends close on exec; the child keeps only the copy that dup2 puts on its standard output,
  // because dup2 does not pass the flag on.
  if (output != nullptr && pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> environment = EnvironmentWithoutCredentials();
  pid_t child = 0;
  // The spawnp form searches PATH for a bare name such as systemctl, while an init script's path
  // contains a slash and is used as it is.
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (output != nullptr) {
    // Our write end has to go before the reading starts: while it is open, read would never report
    // the end of the output.
    close(pipeEnds[1]);
    // The output is drained before waitpid. The other way round, a child that fills the pipe would
    // block on its write while we wait for its exit.
    if (spawned == 0) {
      char buffer[256];
      for (;;) {
        const auto got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output->append(buffer, static_cast<std::size_t>(got));
      }
    }
    close(pipeEnds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal gives -1, so callers that compare with 0 count it as failed.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// systemd's word for a unit's state, in the manager's numbers: a unit on its
// way up or down is pending, as a Windows service is while it starts or
// stops.
ServiceState StateOfUnit(std::string word) {
  while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
  // "activating" with its line break is trimmed and gives start pending. Words not listed here,
  // such as "failed" or "inactive", and the empty text of a systemctl that could not run end as
  // stopped.
  if (word == "active" || word == "reloading") return kServiceRunning;
  if (word == "activating") return kServiceStartPending;
  if (word == "deactivating") return kServiceStopPending;
  return kServiceStopped;
}

// The Windows account names that mean the system itself run as root.
std::string AccountFor(std::string objectName) {
  // "NT AUTHORITY\SYSTEM" is cut to "SYSTEM", folds to "system" and gives root; ".\Backup" gives
  // "Backup", since the folded copy serves only the comparison.
  const auto cut = objectName.find_last_of('\\');
  if (cut != std::string::npos) objectName = objectName.substr(cut + 1);
  std::string folded;
  for (char c : objectName) folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (folded.empty() || folded == "localsystem" || folded == "system") return "root";
  return objectName;
}

}  // namespace

// The registry is kept by reference and must outlive this object.
PosixServiceControl::PosixServiceControl(Registry& registry, PosixServiceSettings settings)
    : registry_(registry), settings_(std::move(settings)) {}

PosixServiceControl::~PosixServiceControl() = default;

Handle PosixServiceControl::OpenManager(const std::string& machine) {
  if (!machine.empty()) return kNoHandle;  // other machines are not reachable from here
  // Managers and services share one counter and one map. The access of 0 makes start and stop
  // refuse a manager's handle.
  const Handle handle = nextHandle_++;
  handles_[handle] = Opened{Kind::kManager, {}, 0};
  return handle;
}

Handle PosixServiceControl::OpenService(Handle manager, const std::string& name, std::uint32_t access) {
  const auto it = handles_.find(manager);
  if (it == handles_.end() || it->second.kind != Kind::kManager || !IsPlainName(name)) {
    return kNoHandle;
  }
  const bool initScript = IsExecutableFile(settings_.initScriptFolder + "/" + name);
  bool systemdUnit = false;
  if (PathExists(settings_.systemdRunFolder)) {
    for (const char* folder : kSystemdUnitFolders) {
      systemdUnit = systemdUnit || PathExists(std::string(folder) + "/" + name + ".service");
    }
  }
  Kind kind;
  // While systemd runs, an init script without a unit file in these folders also goes through
  // systemctl. The script is called directly only when systemd's run folder is absent, and the
  // registry is asked only when neither a usable unit nor a script is found.
  if (PathExists(settings_.systemdRunFolder) && (systemdUnit || initScript)) {
    kind = Kind::kSystemd;
  } else if (initScript) {
    kind = Kind::kSysV;
  } else {
    const Handle key = registry_.OpenKeyReadOnly(kServicesKey + name);
    if (key == kNoHandle) return kNoHandle;
    std::string imagePath;
    // A key without a command line does not define a service that could be started, so the open
    // fails here rather than at the start.
    const bool defined = registry_.ReadText(key, "ImagePath", imagePath) && !imagePath.empty();
    registry_.CloseKey(key);
    if (!defined) return kNoHandle;
    kind = Kind::kSupervised;
  }
  const Handle handle = nextHandle_++;
  handles_[handle] = Opened{kind, name, access};
  return handle;
}

ServiceState PosixServiceControl::StateOf(const Opened& service) {
  switch (service.kind) {
    case Kind::kSystemd: {
      std::string word;
      // The exit code is ignored because is-active returns non-zero for an inactive unit too; the
      // printed word tells the states apart.
      Run({"systemctl", "is-active", service.name + ".service"}, &word);
      return StateOfUnit(word);
    }
    case Kind::kSysV:
      // Any exit code but 0, including the -1 of a script that could not run, counts as stopped.
      // This kind never reports a pending state.
      return Run({settings_.initScriptFolder + "/" + service.name, "status"}) == 0 ? kServiceRunning
                                                                                   : kServiceStopped;
    case Kind::kSupervised: {
      // A pid file alone proves nothing, as it can outlast its process; the process must also be
      // alive.
      const auto pid = ReadPidFile(settings_.pidFolder + "/" + service.name + ".pid");
      return pid && IsAlive(*pid) ? kServiceRunning : kServiceStopped;
    }
    case Kind::kManager: break;
  }
  return kServiceStopped;
}

bool PosixServiceControl::StartService(Handle handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !(it->second.access & kServiceStart)) return false;
  const Opened& service = it->second;
  // As the SCM does: a service that is not stopped refuses the start.
  if (StateOf(service) != kServiceStopped) return false;

  switch (service.kind) {
    case Kind::kSystemd: return Run({"systemctl", "start", service.name + ".service"}) == 0;
    case Kind::kSysV: return Run({settings_.initScriptFolder + "/" + service.name, "start"}) == 0;
    case Kind::kSupervised: break;
    case Kind::kManager: return false;
  }

  // Only supervised services get this far. Their definition is read again, so a change made since
  // OpenService takes effect.
  const Handle key = registry_.OpenKeyReadOnly(kServicesKey + service.name);
  if (key == kNoHandle) return false;
  std::string imagePath;
  std::string objectName;
  registry_.ReadText(key, "ImagePath", imagePath);
  registry_.ReadText(key, "ObjectName", objectName);
  registry_.CloseKey(key);

  DetachedStart start;
  start.argv = SplitWindowsCommandLine(imagePath);
  start.account = AccountFor(objectName);
  start.logFile = settings_.logFolder + "/" + service.name + ".log";
  mkdir(settings_.pidFolder.c_str(), 0755);
  mkdir(settings_.logFolder.c_str(), 0755);
  std::string failure;
  const auto started = StartDetached(start, failure);
  if (!started) {
    // The manager only answers yes or no; the reason goes to the service's log.
    std::ofstream(start.logFile, std::ios::app)
        << "velmora-services: " << service.name << " not started: " << failure << "\n";
    return false;
  }
  if (!WritePidFile(settings_.pidFolder + "/" + service.name + ".pid", *started)) {
    // Unsupervised it could never be stopped through us: do not leave it.
    StopProcess(*started, settings_.stopWaitMs);
    return false;
  }
  return true;
}

bool PosixServiceControl::StopService(Handle handle, ServiceStatus& status) {
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !(it->second.access & kServiceStop)) return false;
  const Opened& service = it->second;
  // Cleared only after the handle has passed, so a refused handle leaves the caller's status
  // untouched.
  status = ServiceStatus{};
  // As the SCM does: a stopped service refuses the control, reporting 1.
  if (StateOf(service) == kServiceStopped) {
    status.currentState = kServiceStopped;
    return false;
  }

  bool stopped = false;
  switch (service.kind) {
    case Kind::kSystemd: stopped = Run({"systemctl", "stop", service.name + ".service"}) == 0; break;
    case Kind::kSysV: stopped = Run({settings_.initScriptFolder + "/" + service.name, "stop"}) == 0; break;
    case Kind::kSupervised: {
      const std::string pidFile = settings_.pidFolder + "/" + service.name + ".pid";
      const auto pid = ReadPidFile(pidFile);
      // No readable pid means that there is nothing left to stop. The file is removed only after
      // success, so that a failed stop can be tried again.
      stopped = !pid || StopProcess(*pid, settings_.stopWaitMs);
      if (stopped) unlink(pidFile.c_str());
      break;
    }
    case Kind::kManager: break;
  }
  // Success needs both a stop that worked and a fresh look that finds the service stopped: a
  // script that exits with 0 while its service still runs gives false and the running state.
  status.currentState = StateOf(service);
  return stopped && status.currentState == kServiceStopped;
}

bool PosixServiceControl::QueryStatus(Handle handle, ServiceStatus& status) {
  const auto it = handles_.find(handle);
  if (it == handles_.end() || it->second.kind == Kind::kManager ||
      !(it->second.access & kServiceQueryStatus)) {
    return false;
  }
  status = ServiceStatus{};
  status.currentState = StateOf(it->second);
  if (status.currentState == kServiceStartPending || status.currentState == kServiceStopPending) {
    // systemd tells no progress; the caller polls until its own patience ends.
    status.waitHint = kPendingPollMs;
  }
  if (status.currentState == kServiceRunning && it->second.kind == Kind::kSupervised &&
      settings_.readyWaitMs > 0) {
    // The pid file is read a second time and may be gone by now; the state then stays running.
    const auto pid = ReadPidFile(settings_.pidFolder + "/" + it->second.name + ".pid");
    const std::uint64_t sinceStart = pid ? MillisecondsSinceStart(*pid) : settings_.readyWaitMs;
    if (pid && sinceStart < settings_.readyWaitMs && !ListensOnTcp(pid->pid)) {
      // At 1250 ms after the start the check point is 1250 / 100 + 1 = 13; the added 1 keeps it
      // above zero from the first query on.
      constexpr std::uint32_t kPollMs = 100;
      status.currentState = kServiceStartPending;
      // Rises while the wait lasts, so that the caller keeps waiting.
      status.checkPoint = static_cast<std::uint32_t>(sinceStart / kPollMs) + 1;
      status.waitHint = kPollMs;
    }
  }
  return true;
}

// Forgets the handle only; the service itself goes on as it was, and an unknown handle changes
// nothing.
void PosixServiceControl::CloseHandle(Handle handle) { handles_.erase(handle); }

}  // namespace updater::platform
