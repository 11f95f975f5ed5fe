#include "platform/posix/services/SupervisedProcess.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace updater::platform {
namespace {

void SleepMs(unsigned ms) {
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string home;
  std::string shell;
};

std::optional<Account> LookUpAccount(const std::string& name) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    return std::nullopt;
  }
  Account account{found->pw_uid, found->pw_gid, {}, found->pw_dir, found->pw_shell};
  int count = 64;
  account.groups.resize(count);
  if (getgrouplist(name.c_str(), account.gid, account.groups.data(), &count) < 0) {
    account.groups.resize(count);
    if (getgrouplist(name.c_str(), account.gid, account.groups.data(), &count) < 0) count = 0;
  }
  account.groups.resize(count);
  return account;
}

// Records sent from the forked processes to the starter.
struct Report {
  char kind;  // 'P': the service's pid; 'E': exec failed with errno
  int value;
};

void Send(int fd, char kind, int value) {
  const Report report{kind, value};
  // Nothing useful can be done in a forked child when the pipe fails.
  [[maybe_unused]] const auto written = write(fd, &report, sizeof report);
}

// Runs in the forked grandchild: only async-signal-safe calls from here on.
[[noreturn]] void ExecService(const std::vector<char*>& argv, const std::vector<char*>& environment,
                              const Account& account, bool switchUser, int input, int output,
                              int reportFd) {
  if (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(output, STDERR_FILENO) < 0 ||
      chdir("/") != 0) {
    Send(reportFd, 'E', errno);
    _exit(127);
  }
  if (switchUser && (setgroups(account.groups.size(), account.groups.data()) != 0 ||
                     setgid(account.gid) != 0 || setuid(account.uid) != 0)) {
    Send(reportFd, 'E', errno);
    _exit(127);
  }
  // Nothing the starter holds open reaches the service (the report pipe
  // goes with the exec, being close-on-exec already).
  close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  execve(argv[0], argv.data(), environment.data());
  Send(reportFd, 'E', errno);
  _exit(127);
}

}  // namespace

std::optional<std::uint64_t> ProcessStartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!in || !std::getline(in, stat)) return std::nullopt;
  // The command name is in parentheses and may hold blanks and parentheses.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X" || state == "x") return std::nullopt;
  std::string skipped;
  // After the state come fields 4..21; field 22 is the start time.
  for (int field = 4; field < 22; ++field) fields >> skipped;
  std::uint64_t startTime = 0;
  if (!(fields >> startTime)) return std::nullopt;
  return startTime;
}

bool IsAlive(const SupervisedPid& process) {
  if (process.pid <= 0) return false;
  const auto startTime = ProcessStartTime(process.pid);
  return startTime && *startTime == process.startTime;
}

// The pidfd calls go through syscall(2): glibc's <sys/pidfd.h> wrappers came
// without C linkage in some Debian 12 patch levels of libc6-dev, which then
// fail to link from C++. The system call numbers come from the kernel headers.
int OpenPidFd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }

bool SendSignalThroughPidFd(int pidFd, int signal) {
  return syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0U) == 0;
}

bool SignalProcess(const SupervisedPid& process, int signal) {
  if (process.pid <= 0) return false;
  const int pinned = OpenPidFd(process.pid);
  if (pinned < 0) return false;
  const bool sent = IsAlive(process) && SendSignalThroughPidFd(pinned, signal);
  close(pinned);
  return sent;
}

std::optional<SupervisedPid> ReadPidFile(const std::string& path) {
  std::ifstream in(path);
  SupervisedPid process;
  long long pid = 0;
  if (!(in >> pid >> process.startTime) || pid <= 0) return std::nullopt;
  process.pid = static_cast<pid_t>(pid);
  return process;
}

bool WritePidFile(const std::string& path, const SupervisedPid& process) {
  // Written beside and renamed, so that a reader never sees half a file.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << process.pid << ' ' << process.startTime << '\n';
    if (!out.flush()) return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

std::optional<SupervisedPid> StartDetached(const DetachedStart& start, std::string& failure) {
  if (start.argv.empty() || start.argv[0].empty() || start.argv[0][0] != '/') {
    failure = "the command line does not begin with an absolute program path";
    return std::nullopt;
  }
  struct stat info {};
  if (stat(start.argv[0].c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      access(start.argv[0].c_str(), X_OK) != 0) {
    failure = "no executable program " + start.argv[0];
    return std::nullopt;
  }
  const auto account = LookUpAccount(start.account);
  if (!account) {
    failure = "no user account " + start.account;
    return std::nullopt;
  }
  // Only root can change the user; anyone may run a service as himself.
  const bool switchUser = geteuid() == 0;
  if (!switchUser && account->uid != geteuid()) {
    failure = "only root can run a service as " + start.account;
    return std::nullopt;
  }

  // Everything the children need is prepared here: after fork only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const auto& word : start.argv) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // A fresh environment, as a service manager gives: nothing of the
  // starter's (which may hold secrets) reaches the service.
  const std::vector<std::string> variables = {
      "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
      "LANG=C.UTF-8",
      "HOME=" + account->home,
      "USER=" + start.account,
      "LOGNAME=" + start.account,
      "SHELL=" + account->shell};
  std::vector<char*> environment;
  for (const auto& variable : variables) environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);

  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = open(start.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (output < 0) output = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int reports[2] = {-1, -1};
  if (input < 0 || output < 0 || pipe2(reports, O_CLOEXEC) != 0) {
    failure = std::string("cannot prepare the start: ") + std::strerror(errno);
    if (input >= 0) close(input);
    if (output >= 0) close(output);
    return std::nullopt;
  }

  const pid_t intermediate = fork();
  if (intermediate == 0) {
    // A session of its own, then a second fork so that the service is not
    // a session leader and is no child of the starter.
    close(reports[0]);
    setsid();
    const pid_t service = fork();
    if (service == 0) {
      ExecService(argv, environment, *account, switchUser, input, output, reports[1]);
    }
    Send(reports[1], service > 0 ? 'P' : 'E', service > 0 ? service : errno);
    _exit(0);
  }
  close(reports[1]);
  close(input);
  close(output);
  if (intermediate < 0) {
    failure = std::string("fork failed: ") + std::strerror(errno);
    close(reports[0]);
    return std::nullopt;
  }
  int status = 0;
  while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }

  // The pipe ends when the service has exec'ed (close-on-exec) or failed.
  pid_t servicePid = 0;
  int error = 0;
  Report report{};
  for (;;) {
    const auto got = read(reports[0], &report, sizeof report);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof report)) break;
    if (report.kind == 'P') servicePid = report.value;
    if (report.kind == 'E') error = report.value;
  }
  close(reports[0]);
  if (error != 0 || servicePid <= 0) {
    failure = "cannot execute " + start.argv[0] + ": " + std::strerror(error ? error : ECHILD);
    return std::nullopt;
  }

  const auto startTime = ProcessStartTime(servicePid);
  if (!startTime) {
    failure = start.argv[0] + " ended at once";
    return std::nullopt;
  }
  return SupervisedPid{servicePid, *startTime};
}

bool ListensOnTcp(pid_t pid) {
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* folder = opendir(fdFolder.c_str());
  if (folder == nullptr) return true;
  std::set<std::string> sockets;
  while (const dirent* entry = readdir(folder)) {
    char target[64];
    const std::string link = fdFolder + "/" + entry->d_name;
    const auto length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    const std::string text(target, static_cast<std::size_t>(length));
    // "socket:[<inode>]"
    if (text.rfind("socket:[", 0) == 0 && text.back() == ']') {
      sockets.insert(text.substr(8, text.size() - 9));
    }
  }
  closedir(folder);
  if (sockets.empty()) return false;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode;
      if (state == "0A" && sockets.count(inode) > 0) return true;  // 0A: listening
    }
  }
  return false;
}

std::uint64_t MillisecondsSinceStart(const SupervisedPid& process) {
  std::ifstream in("/proc/uptime");
  double uptimeSeconds = 0;
  in >> uptimeSeconds;
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  const double startSeconds = static_cast<double>(process.startTime) /
                              static_cast<double>(ticksPerSecond > 0 ? ticksPerSecond : 100);
  return uptimeSeconds > startSeconds ? static_cast<std::uint64_t>((uptimeSeconds - startSeconds) * 1000.0)
                                      : 0;
}

bool StopProcess(const SupervisedPid& process, std::uint32_t termWaitMs) {
  constexpr unsigned kPollMs = 50;
  constexpr unsigned kKillWaitMs = 5000;
  if (!IsAlive(process)) return true;
  SignalProcess(process, SIGTERM);
  for (unsigned waited = 0; waited < termWaitMs && IsAlive(process); waited += kPollMs) {
    SleepMs(kPollMs);
  }
  if (!IsAlive(process)) return true;
  SignalProcess(process, SIGKILL);
  for (unsigned waited = 0; waited < kKillWaitMs && IsAlive(process); waited += kPollMs) {
    SleepMs(kPollMs);
  }
  return !IsAlive(process);
}

}  // namespace updater::platform
