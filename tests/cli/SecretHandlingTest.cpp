// The real velmora-update keeping the SYSDBA password from other eyes, seen
// from outside: typed on a terminal it is not echoed, and while the process
// holds it another user can neither read nor trace it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

// Waits up to 20 seconds for the condition; whether it came.
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<char*> Argv(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

// Standard input from a pipe whose writing end the caller keeps: the
// program waits on it for the password.
struct WaitingProgram {
  pid_t pid = -1;
  int input = -1;
};

// Runs words[0] as the other user with umask 0, its output discarded.
WaitingProgram StartAsOtherUser(std::vector<std::string> words) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  std::vector<char*> argv = Argv(words);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (dup2(ends[0], 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    close(ends[1]);
    if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) {
      _exit(126);
    }
    umask(0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[0]);
  return {pid, ends[1]};
}

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The value of a "Name:\tvalue" line of /proc/<pid>/status.
std::string StatusField(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(file, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      const auto value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? std::string() : line.substr(value);
    }
  }
  return std::string();
}

// 0 when a process of the other user can open the file for reading, else
// the errno it got.
int OtherUserOpens(const std::string& path) {
  const pid_t probe = fork();
  if (probe == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) {
      _exit(126);
    }
    const int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  waitpid(probe, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private copy of velmora-update (its Logs folder is its own) in a
// folder the other user owns, so that it can run there as that user.
class UpdaterCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(folder_.In("bin"));
    fs::copy_file(VELMORA_UPDATE, Updater());
    ASSERT_EQ(chown(folder_.In("bin").c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chown(Updater().c_str(), kOtherUser, kOtherGroup), 0);
    chmod(Updater().c_str(), 0755);
  }
  std::string Updater() const { return folder_.In("bin/velmora-update"); }
  std::string Missing() const { return folder_.In("no installation"); }

  updater::testsupport::TempFolder folder_{"velmora-secrets"};
};

TEST_F(UpdaterCopy, WaitingForThePasswordItIsClosedToAnotherUser) {
  ASSERT_EQ(geteuid(), 0u) << "the other user is made by root";
  struct Case {
    std::vector<std::string> words;
    std::string name;   // /proc/<pid>/comm once the program runs
    std::string umask;  // Umask once it is ready
    bool readable;      // by another process of the same user
  };
  const Case cases[] = {
      // Any program of that user is open to the user's other processes:
      // the probe itself is sound.
      {{"/bin/sleep", "600"}, "sleep", "0000", true},
      {{Updater(), "--online", "--password-file", "-", Missing()}, "velmora-update", "0022", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WaitingProgram program = StartAsOtherUser(c.words);
    ASSERT_GT(program.pid, 0);
    const std::string proc = "/proc/" + std::to_string(program.pid);
    // The umask is the last thing the start-up hardening sets.
    const bool ready = WaitFor([&] {
      return FirstLine(proc + "/comm") == c.name && StatusField(program.pid, "Umask") == c.umask;
    });
    EXPECT_TRUE(ready) << "umask " << StatusField(program.pid, "Umask");
    if (ready) {
      EXPECT_EQ(StatusField(program.pid, "Uid").substr(0, 5), "65534") << "runs as the other user";
      EXPECT_NE(StatusField(program.pid, "State").substr(0, 1), "Z") << "still waits";
      // A process that may not be dumped has its /proc files owned by root,
      // whoever runs it; ptrace access is refused to its own user too.
      struct stat environ {};
      ASSERT_EQ(stat((proc + "/environ").c_str(), &environ), 0);
      EXPECT_EQ(environ.st_uid == kOtherUser, c.readable);
      for (const char* file : {"/environ", "/mem"}) {
        EXPECT_EQ(OtherUserOpens(proc + file) == 0, c.readable) << file;
      }
    }
    EXPECT_NE(StatusField(program.pid, "State").substr(0, 1), "Z") << "lived through the probes";
    kill(program.pid, SIGKILL);
    close(program.input);
    int status = 0;
    waitpid(program.pid, &status, 0);
  }
}

// The updater on a pseudo-terminal, as an operator types to it.
struct TerminalRun {
  pid_t pid = -1;
  int terminal = -1;  // the controlling side

  bool EchoOn() const {
    termios settings{};
    return tcgetattr(terminal, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  // Everything the program wrote, until it and its terminal are closed.
  std::string Output() const {
    std::string out;
    char buffer[512];
    for (;;) {
      const auto got = read(terminal, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }
};

TerminalRun StartOnTerminal(std::vector<std::string> words) {
  std::vector<char*> argv = Argv(words);
  TerminalRun run;
  run.pid = forkpty(&run.terminal, nullptr, nullptr, nullptr);
  if (run.pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  return run;
}

TEST_F(UpdaterCopy, APasswordTypedOnATerminalIsNotEchoedAndTheEchoComesBack) {
  const std::string secret = "Typed-Secret-7";
  struct Case {
    const char* how;
    bool typed;  // else a signal ends the program while it waits
  };
  for (const Case c : {Case{"typed", true}, Case{"ended by a signal", false}}) {
    SCOPED_TRACE(c.how);
    const TerminalRun run = StartOnTerminal({Updater(), "--online", "--password-file", "-", Missing()});
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.EchoOn());
    // Typed only once the echo is off, as a person would be too slow to
    // beat it: typed before, the terminal would have echoed it already.
    ASSERT_TRUE(WaitFor([&] { return !run.EchoOn(); })) << "the echo never went off";
    std::string out;
    int status = 0;
    if (c.typed) {
      const std::string line = secret + "\n";
      ASSERT_EQ(write(run.terminal, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      out = run.Output();
      waitpid(run.pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(out.rfind("\r\n", 0), 0u) << "a line end for the one typed unseen: " << out;
    } else {
      kill(run.pid, SIGTERM);
      waitpid(run.pid, &status, 0);
      out = run.Output();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "ended as it would have";
    }
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_TRUE(run.EchoOn()) << "the operator's terminal is left echoing";
    close(run.terminal);
  }
}

}  // namespace
