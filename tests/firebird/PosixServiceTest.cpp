// Services on Linux: supervised processes defined in the registry file, and
// the machine's own SysV scripts.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/PosixServiceControl.h"
#include "platform/posix/SupervisedProcess.h"
#include "tests/support/TempFolder.h"

namespace updater::platform {
namespace {

constexpr std::uint32_t kAllAccess = kServiceQueryStatus | kServiceStart | kServiceStop;

// Writes text as the inside of a registry string: .\nobody becomes .\\nobody, and a quote gets a
// backslash before it.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Polls until the condition holds, for at most boundMs; whether it held.
bool WaitUntil(const std::function<bool()>& condition, int boundMs = 20000) {
  constexpr int kPollMs = 10;
  // Counts the sleeps, not the time the condition itself takes, so the real wait can be longer
  // than boundMs.
  for (int waited = 0; waited < boundMs; waited += kPollMs) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  // One last look after the final sleep.
  return condition();
}

// Whether the process ignores the signal (its SigIgn mask in /proc).
bool Ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      // The mask is hexadecimal, with signal 1 in the lowest bit. SIGTERM is 15, so a mask of 4000
      // shifted right by 14 leaves 1. The tab after the label is skipped by stoull.
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
    }
  }
  // Also reached when the process is gone, since its status file then cannot be opened.
  return false;
}

// Runs the service control entirely inside a temporary folder: registry file, pid files, logs and
// init scripts. A test describes a service with Define, opens it with Open and reads its state
// with State. Tests that need other waits or systemd build a second control over the same
// registry, starting from Settings().
class PosixServiceTest : public ::testing::Test {
 protected:
  // Settings() is called while the members are still being built, so it may use folder_ but none
  // of the members declared after it.
  PosixServiceTest() : registry_(folder_.In("registry.reg")), services_(registry_, Settings()) {
    // The registry file counts for root only where nobody else may write.
    chmod(folder_.Path().c_str(), 0755);
    mkdir(folder_.In("init.d").c_str(), 0755);
    // The empty name means this machine.
    manager_ = services_.OpenManager("");
  }
  ~PosixServiceTest() override {
    // Never leave a test's process behind.
    for (const char* name : {"Sleeper", "Stubborn", "AsNobody"}) {
      // A started service is detached and would outlive the test program, so it is found again
      // through its pid file. A test that starts a process under a new name has to add that name
      // to this list.
      if (const auto pid = ReadPidFile(folder_.In("run/") + name + ".pid")) StopProcess(*pid, 0);
    }
    services_.CloseHandle(manager_);
  }

  PosixServiceSettings Settings() const {
    PosixServiceSettings settings;
    settings.pidFolder = folder_.In("run");
    settings.logFolder = folder_.In("log");
    settings.initScriptFolder = folder_.In("init.d");
    // This folder is never created, so init scripts are run directly; the systemd test points the
    // setting at a folder that exists.
    settings.systemdRunFolder = folder_.In("no-systemd");
    // How long a process may take to obey the stop signal before it is killed; short, so that the
    // stubborn process does not hold up the tests.
    settings.stopWaitMs = 300;
    // With no wait for a listening port, a started service counts as running at once. The tests
    // use sleep, which never listens.
    settings.readyWaitMs = 0;
    return settings;
  }

  void Define(const std::string& name, const std::string& imagePath, const std::string& account = "") {
    // Definitions add up: the file is written anew each time with the earlier ones still in it, so
    // a test may define several services.
    registryText_ += "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name + "]\n" +
                     "\"ImagePath\"=\"" + Escaped(imagePath) + "\"\n";
    // Without an account the value is left out altogether, not written empty.
    if (!account.empty()) registryText_ += "\"ObjectName\"=\"" + Escaped(account) + "\"\n";
    folder_.Write("registry.reg", "REGEDIT4\n" + registryText_);
  }

  Handle Open(const std::string& name, std::uint32_t access = kAllAccess) {
    return services_.OpenService(manager_, name, access);
  }

  std::uint32_t State(Handle service) {
    ServiceStatus status;
    // A refused query marks the test as failed but does not stop it; the state returned is then
    // whatever the status held.
    EXPECT_TRUE(services_.QueryStatus(service, status));
    return status.currentState;
  }

  // The order matters: the registry needs the folder and the services need the registry.
  // Destruction runs the other way, so the folder goes last.
  updater::testsupport::TempFolder folder_;
  PosixRegistry registry_;
  PosixServiceControl services_;
  Handle manager_ = kNoHandle;
  std::string registryText_;
};

TEST_F(PosixServiceTest, SupervisedServiceRunsDetachedAndStopsAsTheManagerWould) {
  // Sleeps far longer than the test needs, yet ends by itself should it ever be left behind.
  Define("Sleeper", "/bin/sleep 600");
  const Handle service = Open("Sleeper");
  ASSERT_NE(service, kNoHandle);
  EXPECT_EQ(State(service), kServiceStopped);

  ServiceStatus status;
  // The stop is refused, but the status is filled in all the same, as the next check shows.
  EXPECT_FALSE(services_.StopService(service, status));  // not active
  EXPECT_EQ(status.currentState, kServiceStopped);

  ASSERT_TRUE(services_.StartService(service));
  EXPECT_EQ(State(service), kServiceRunning);
  const auto pid = ReadPidFile(folder_.In("run/Sleeper.pid"));
  ASSERT_TRUE(pid);
  EXPECT_TRUE(IsAlive(*pid));
  // A session of its own, of which it is not the leader.
  EXPECT_NE(getsid(pid->pid), getsid(0));
  // A process that does not lead its session cannot pick up a controlling terminal by opening one.
  EXPECT_NE(getsid(pid->pid), pid->pid);
  EXPECT_NE(getppid(), pid->pid);
  EXPECT_FALSE(services_.StartService(service));  // already running

  EXPECT_TRUE(services_.StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceStopped);
  // The stop returns after the process has ended, not merely after the signal was sent.
  EXPECT_FALSE(IsAlive(*pid));
  EXPECT_EQ(State(service), kServiceStopped);
  // A pid file left behind would name a number the kernel may give to another process.
  EXPECT_FALSE(ReadPidFile(folder_.In("run/Sleeper.pid")));
  services_.CloseHandle(service);
}

TEST_F(PosixServiceTest, AServiceThatDoesNotListenIsStartPendingWithARisingCheckPoint) {
  Define("Sleeper", "/bin/sleep 600");
  PosixServiceSettings settings = Settings();
  // Far longer than any test machine takes to look twice.
  settings.readyWaitMs = 600000;
  // A second control over the same registry and folders; nothing but the ready wait differs.
  PosixServiceControl services(registry_, settings);
  const Handle manager = services.OpenManager("");
  const Handle service = services.OpenService(manager, "Sleeper", kAllAccess);
  // The sleep opens no port, so within the ready wait it is never seen as ready.
  ASSERT_TRUE(services.StartService(service));
  ServiceStatus first;
  ASSERT_TRUE(services.QueryStatus(service, first));
  EXPECT_EQ(first.currentState, kServiceStartPending);
  EXPECT_GT(first.waitHint, 0u);
  ServiceStatus later;
  EXPECT_TRUE(WaitUntil([&] {
    // As with a Windows service, a check point that rises between two queries tells the caller
    // that the start is still making progress.
    return services.QueryStatus(service, later) && later.checkPoint > first.checkPoint;
  })) << "the caller keeps waiting while the check point rises";
  EXPECT_EQ(later.currentState, kServiceStartPending);
  EXPECT_FALSE(services.StartService(service));  // pending is not stopped
  // Closing the handles leaves the process running; the fixture's destructor stops it through the
  // pid file in the shared folder.
  services.CloseHandle(service);
  services.CloseHandle(manager);
}

TEST_F(PosixServiceTest, AServiceThatNeverListensRunsOnceTheReadyWaitIsOver) {
  Define("Sleeper", "/bin/sleep 600");
  PosixServiceSettings settings = Settings();
  // Short enough to run out during the test, after which the service must count as running
  // although nothing listens. The 20 seconds of WaitUntil leave ample room.
  settings.readyWaitMs = 200;
  PosixServiceControl services(registry_, settings);
  const Handle manager = services.OpenManager("");
  const Handle service = services.OpenService(manager, "Sleeper", kAllAccess);
  ASSERT_TRUE(services.StartService(service));
  ServiceStatus status;
  EXPECT_TRUE(WaitUntil([&] {
    return services.QueryStatus(service, status) && status.currentState == kServiceRunning;
  })) << status.currentState;
  services.CloseHandle(service);
  services.CloseHandle(manager);
}

TEST_F(PosixServiceTest, AProcessThatIgnoresTheStopSignalIsKilled) {
  // An ignored signal stays ignored across exec, and exec keeps the pid, so the process in the pid
  // file becomes a sleep that TERM cannot end.
  Define("Stubborn", "/bin/sh -c \"trap '' TERM; exec /bin/sleep 600\"");
  const Handle service = Open("Stubborn");
  ASSERT_TRUE(services_.StartService(service));
  const auto pid = ReadPidFile(folder_.In("run/Stubborn.pid"));
  ASSERT_TRUE(pid);
  // Stopping before the trap is set would let TERM end the shell, and the test would pass without
  // a kill.
  ASSERT_TRUE(WaitUntil([&] { return Ignores(pid->pid, SIGTERM); })) << "the trap is set";
  ServiceStatus status;
  // Succeeds after the 300 ms of stopWaitMs have passed without effect and the process has been
  // killed.
  EXPECT_TRUE(services_.StopService(service, status));
  EXPECT_EQ(State(service), kServiceStopped);
}

TEST_F(PosixServiceTest, TheServiceGetsAFreshEnvironment) {
  // Present in this process while the service starts, so it would show up there if the environment
  // were simply inherited.
  setenv("VELMORA_TEST_SECRET", "must-not-leak", 1);
  Define("Sleeper", "/bin/sleep 600");
  const Handle service = Open("Sleeper");
  ASSERT_TRUE(services_.StartService(service));
  unsetenv("VELMORA_TEST_SECRET");
  const auto pid = ReadPidFile(folder_.In("run/Sleeper.pid"));
  ASSERT_TRUE(pid);
  std::ifstream in("/proc/" + std::to_string(pid->pid) + "/environ", std::ios::binary);
  // The entries are separated by null bytes, not line ends, so the whole file is read in one
  // piece.
  const std::string environment((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(environment.find("VELMORA_TEST_SECRET"), std::string::npos);
  // Also shows that an environment was read at all: an empty text would pass the check before this
  // one.
  EXPECT_NE(environment.find("PATH=/usr/local/sbin:"), std::string::npos);
}

TEST_F(PosixServiceTest, TheServiceInheritsNoOpenFileOfTheStarter) {
  const std::string held = folder_.Write("held.fdb", "data");
  const int fd = open(held.c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 0);
  Define("Sleeper", "/bin/sleep 600");
  ASSERT_TRUE(services_.StartService(Open("Sleeper")));
  // Closing it here does not touch a copy the service might have inherited, so the search below
  // would still find one.
  close(fd);
  const auto pid = ReadPidFile(folder_.In("run/Sleeper.pid"));
  ASSERT_TRUE(pid);
  const std::string fdFolder = "/proc/" + std::to_string(pid->pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fdFolder)) {
    std::error_code error;
    // A descriptor may vanish between the listing and this call; the error variant then gives an
    // empty path instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    EXPECT_NE(target.string(), held) << entry.path();
  }
}

TEST_F(PosixServiceTest, RunsAsTheAccountTheKeyNames) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a service as another user";
  Define("AsNobody", "/bin/sleep 600", ".\\nobody");
  const Handle service = Open("AsNobody");
  ASSERT_TRUE(services_.StartService(service));
  const auto pid = ReadPidFile(folder_.In("run/AsNobody.pid"));
  ASSERT_TRUE(pid);
  std::ifstream status("/proc/" + std::to_string(pid->pid) + "/status");
  std::string line;
  std::string uidLine;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) uidLine = line;
  }
  // The Uid line lists the real, effective, saved and file system ids; 65534 is the usual id of
  // nobody.
  EXPECT_NE(uidLine.find("65534"), std::string::npos) << uidLine;
}

TEST_F(PosixServiceTest, ServicesThatCannotStart) {
  // Four separate causes: no such file, a file without the execute bit, a program without an
  // absolute path, and an unknown account.
  Define("NoProgram", folder_.In("bin/missing") + " -p 3051");
  Define("NotExecutable", folder_.Write("plain.txt", "text"));
  Define("RelativePath", "sleep 600");
  Define("NoAccount", "/bin/sleep 600", "no-such-user-velmora");
  for (const char* name : {"NoProgram", "NotExecutable", "RelativePath", "NoAccount"}) {
    const Handle service = Open(name);
    // The key is there, so opening works; the failure belongs to the start.
    ASSERT_NE(service, kNoHandle) << name;
    EXPECT_FALSE(services_.StartService(service)) << name;
    EXPECT_EQ(State(service), kServiceStopped) << name;
  }
  // The reason is in the service's log.
  std::ifstream log(folder_.In("log/NoProgram.log"));
  std::string line;
  std::getline(log, line);
  // The message names the program alone, without the arguments that follow it in ImagePath.
  EXPECT_NE(line.find("no executable program " + folder_.In("bin/missing")), std::string::npos) << line;
}

TEST_F(PosixServiceTest, UnknownOrUnsafeNamesAndRemoteMachinesDoNotOpen) {
  Define("Defined", "/bin/sleep 600");
  // Adds a key without an ImagePath for this one write. registryText_ does not hold it, so a later
  // Define would drop it again.
  folder_.Write("registry.reg", "REGEDIT4\n" + registryText_ +
                                    "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                    "NoImage]\n\"DisplayName\"=\"x\"\n");
  // Names end up in paths such as run/<name>.pid, so one with path parts, shell characters or a
  // leading dash is refused. "Defined" itself exists, so a control that merely trimmed such names
  // would open it here.
  for (const char* name : {"Missing", "NoImage", "", "../Defined", "Defined;rm", "-Defined"}) {
    EXPECT_EQ(Open(name), kNoHandle) << name;
  }
  EXPECT_NE(Open("defined"), kNoHandle);  // names compare ignoring case
  EXPECT_EQ(services_.OpenManager("OTHERPC"), kNoHandle);
}

TEST_F(PosixServiceTest, AccessNotAskedForIsRefused) {
  Define("Sleeper", "/bin/sleep 600");
  const Handle queryOnly = Open("Sleeper", kServiceQueryStatus);
  // The handle carries the rights asked for when it was opened, whoever the caller is.
  EXPECT_FALSE(services_.StartService(queryOnly));
  ServiceStatus status;
  EXPECT_FALSE(services_.StopService(queryOnly, status));
  // Querying still works, and shows that the refused start launched nothing.
  EXPECT_EQ(State(queryOnly), kServiceStopped);
}

TEST_F(PosixServiceTest, AnInitScriptOfTheNameIsUsedBeforeTheRegistry) {
  // A SysV script that keeps its state in a file beside it.
  const std::string state = folder_.In("sysv.state");
  // The exit code of "status" carries the state: 0 while the state file exists, otherwise not 0.
  const std::string script = folder_.Write("init.d/Sysv",
                                           "#!/bin/sh\n"
                                           "case \"$1\" in\n"
                                           "  start) echo running > '" +
                                               state +
                                               "' ;;\n"
                                               "  stop) rm -f '" +
                                               state +
                                               "' ;;\n"
                                               "  status) [ -f '" +
                                               state +
                                               "' ] ;;\n"
                                               "  *) exit 2 ;;\n"
                                               "esac\n");
  chmod(script.c_str(), 0755);
  // The registry has the same name with a program that exits at once, so a start through it would
  // leave nothing running.
  Define("Sysv", "/bin/false");
  const Handle service = Open("Sysv");
  ASSERT_NE(service, kNoHandle);
  EXPECT_EQ(State(service), kServiceStopped);
  EXPECT_TRUE(services_.StartService(service));
  EXPECT_EQ(State(service), kServiceRunning);
  EXPECT_FALSE(services_.StartService(service));
  ServiceStatus status;
  EXPECT_TRUE(services_.StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceStopped);
  EXPECT_FALSE(services_.StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceStopped);
}

// systemd does not run on the test machines: a stand-in systemctl first on
// PATH prints the unit's state word as the real one does.
TEST_F(PosixServiceTest, SystemdUnitsOnTheirWayUpOrDownArePending) {
  // The folder exists this time, which makes the control ask systemctl.
  mkdir(folder_.In("systemd").c_str(), 0755);
  mkdir(folder_.In("bin").c_str(), 0755);
  const std::string state = folder_.In("unit.state");
  // Answers is-active and nothing else. Its exit code is 0 for "active" alone, so "reloading" can
  // be told from "failed" by the printed word but not by the code.
  const std::string tool = folder_.Write(
      "bin/systemctl", "#!/bin/sh\n[ \"$1\" = is-active ] || exit 1\nread word < '" + state +
                           "'\necho \"$word\"\n[ \"$word\" = active ]\n");
  chmod(tool.c_str(), 0755);
  // This script is what lets the service open, as there is no registry key. It exits with 0 for
  // every command, so the stopped and pending states below must come from systemctl.
  chmod(folder_.Write("init.d/Unit", "#!/bin/sh\nexit 0\n").c_str(), 0755);
  struct PathGuard {
    std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
  } pathGuard;
  setenv("PATH", (folder_.In("bin") + ":" + pathGuard.saved).c_str(), 1);
  PosixServiceSettings settings = Settings();
  settings.systemdRunFolder = folder_.In("systemd");
  PosixServiceControl services(registry_, settings);
  const Handle manager = services.OpenManager("");
  const Handle service = services.OpenService(manager, "Unit", kAllAccess);
  ASSERT_NE(service, kNoHandle);

  struct Case {
    const char* word;
    std::uint32_t state;
  };
  // A reloading unit is still up, so it counts as running, and a failed one counts as stopped,
  // like an inactive one.
  const Case cases[] = {
      {"active", kServiceRunning},          {"reloading", kServiceRunning},
      {"activating", kServiceStartPending}, {"deactivating", kServiceStopPending},
      {"inactive", kServiceStopped},        {"failed", kServiceStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // The handle stays open while the word changes, so each query has to ask systemctl again.
    folder_.Write("unit.state", std::string(c.word) + "\n");
    ServiceStatus status;
    ASSERT_TRUE(services.QueryStatus(service, status));
    EXPECT_EQ(status.currentState, c.state);
    if (c.state == kServiceStartPending || c.state == kServiceStopPending) {
      EXPECT_GT(status.waitHint, 0u) << "the caller polls, not spins";
      EXPECT_FALSE(services.StartService(service)) << "only a stopped service starts";
    }
  }
  services.CloseHandle(service);
  services.CloseHandle(manager);
}

}  // namespace
}  // namespace updater::platform
