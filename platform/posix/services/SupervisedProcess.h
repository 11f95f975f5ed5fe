#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace updater::platform {

// One process of a supervised service, identified by its pid and its start
// time, so that a reused pid is never taken for the service.
struct SupervisedPid {
  pid_t pid = 0;
  std::uint64_t startTime = 0;  // clock ticks after boot, from /proc/<pid>/stat
};

// The start time of a live (not zombie) process; nullopt when it is gone.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid);

bool IsAlive(const SupervisedPid& process);

// Sends the signal to the process only while its pid still belongs to it.
// The pid is pinned (pidfd) before the start time is compared, so that it
// cannot pass to another process between the check and the signal.
bool SignalProcess(const SupervisedPid& process, int signal);

// The pid file: "<pid> <start time>". nullopt when missing or unreadable.
std::optional<SupervisedPid> ReadPidFile(const std::string& path);
bool WritePidFile(const std::string& path, const SupervisedPid& process);

struct DetachedStart {
  std::vector<std::string> argv;  // argv[0]: the executable's absolute path
  std::string account;            // user to run as
  std::string logFile;            // stdout and stderr; /dev/null when it cannot be opened
};

// Starts the program in a session of its own, no longer a child of this
// process, with stdin from /dev/null, under the account's user and groups,
// with a fresh environment (PATH, LANG and the account's HOME, USER,
// LOGNAME, SHELL).
// nullopt when the program could not be executed (missing, not executable,
// unknown account, exec failure, or ended at once); failure then says why.
std::optional<SupervisedPid> StartDetached(const DetachedStart& start, std::string& failure);

// True when the process has a TCP socket listening, or when its sockets
// cannot be seen (another user's process, for a caller other than root).
bool ListensOnTcp(pid_t pid);

// Milliseconds since the process started.
std::uint64_t MillisecondsSinceStart(const SupervisedPid& process);

// SIGTERM, a wait of up to termWaitMs, then SIGKILL and a short wait. True
// when the process is gone.
bool StopProcess(const SupervisedPid& process, std::uint32_t termWaitMs);

}  // namespace updater::platform
