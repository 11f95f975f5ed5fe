// The services that the registry defines, run as supervised processes.

#include "platform/posix/services/SupervisedServices.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/services/SupervisedProcess.h"
#include "tests/posix/services/ServiceTestSupport.h"

namespace updater::platform {
namespace {

using servicetests::WaitUntil;

// Whether the process ignores the signal (its SigIgn mask in /proc).
bool Ignores(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) {
      // The mask is hexadecimal, with signal n at bit n - 1. SIGTERM is 15, so a mask of 4000
      // shifted right by 14 gives 1. The 7 skips the label, and stoull skips the tab after it.
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u;
    }
  }
  // Also the answer for a process that is gone, whose status file does not open.
  return false;
}

// The services here are real processes. They are defined by rewriting one registry file and found
// again through their pid files in the temporary folder.
class SupervisedServicesTest : public ::testing::Test {
 protected:
  SupervisedServicesTest()
      : registry_(Folder().In("registry.reg")), services_(registry_, folders_.Settings()) {
    // The registry file counts for root only where nobody else may write.
    chmod(Folder().Path().c_str(), 0755);
  }
  ~SupervisedServicesTest() override {
    // Never leave a test's process behind.
    for (const char* name : {"Sleeper", "Stubborn", "AsNobody"}) {
      if (const auto pid = PidOf(name)) StopProcess(*pid, 0);
    }
  }

  const testsupport::TempFolder& Folder() const { return folders_.Folder(); }

  void Define(const std::string& name, const std::string& imagePath, const std::string& account = "") {
    // Definitions gather in registryText_ and the file is written anew each time, so a second call
    // keeps the services of the first. registry_ is constructed before the file exists, so it has
    // to read the text later than that.
    registryText_ += servicetests::ServiceKeyText(name, imagePath, account);
    Folder().Write("registry.reg", "REGEDIT4\n" + registryText_);
  }

  std::optional<SupervisedPid> PidOf(const std::string& name) const {
    return ReadPidFile(Folder().In("run/" + name + ".pid"));
  }

  // Services that count as start pending until they listen, for at most
  // readyWaitMs after their start.
  SupervisedServices WaitingForReady(std::uint32_t readyWaitMs) {
    // Only the ready wait differs. The registry and the folders are shared with services_, so the
    // destructor finds the pid files of services started through this object too.
    PosixServiceSettings settings = folders_.Settings();
    settings.readyWaitMs = readyWaitMs;
    return SupervisedServices(registry_, settings);
  }

  ServiceState StateOf(SupervisedServices& services, const std::string& name) {
    return static_cast<ServiceState>(services.StatusOf(name).currentState);
  }

  // The order matters: registry_ takes its path from folders_, and services_ takes both registry_
  // and the settings of folders_.
  servicetests::ServiceFolders folders_;
  PosixRegistry registry_;
  SupervisedServices services_;
  std::string registryText_;
};

TEST_F(SupervisedServicesTest, OnlyAKeyWithACommandLineIsAService) {
  Define("Sleeper", "/bin/sleep 600");
  // Written by hand because Define() always adds an ImagePath. The key exists, but without a
  // command line there is nothing to run.
  registryText_ +=
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\NoImage]\n\"DisplayName\"=\"x\"\n";
  Folder().Write("registry.reg", "REGEDIT4\n" + registryText_);
  EXPECT_TRUE(services_.Knows("Sleeper"));
  EXPECT_TRUE(services_.Knows("sleeper")) << "names compare ignoring case, as on Windows";
  EXPECT_FALSE(services_.Knows("NoImage"));
  EXPECT_FALSE(services_.Knows("Missing"));
}

TEST_F(SupervisedServicesTest, RunsDetachedInASessionOfItsOwnUntilStopped) {
  Define("Sleeper", "/bin/sleep 600");
  EXPECT_EQ(StateOf(services_, "Sleeper"), kServiceStopped);
  ASSERT_TRUE(services_.Start("Sleeper"));
  // The shared settings have a ready wait of 0, so the service counts as running at once although
  // sleep does not listen.
  EXPECT_EQ(StateOf(services_, "Sleeper"), kServiceRunning);
  const auto pid = PidOf("Sleeper");
  ASSERT_TRUE(pid);
  EXPECT_TRUE(IsAlive(*pid));
  // A session of its own, of which it is not the leader, and no child of ours.
  EXPECT_NE(getsid(pid->pid), getsid(0));
  // A process that leads its session could gain a controlling terminal by opening one. One that
  // merely belongs to the session cannot.
  EXPECT_NE(getsid(pid->pid), pid->pid);
  EXPECT_NE(getppid(), pid->pid);

  EXPECT_TRUE(services_.Stop("Sleeper"));
  EXPECT_FALSE(IsAlive(*pid));
  EXPECT_EQ(StateOf(services_, "Sleeper"), kServiceStopped);
  EXPECT_FALSE(PidOf("Sleeper")) << "the pid file goes with the process";
}

TEST_F(SupervisedServicesTest, AServiceThatDoesNotListenIsStartPendingWithARisingCheckPoint) {
  Define("Sleeper", "/bin/sleep 600");
  // Far longer than any test machine takes to look twice.
  SupervisedServices services = WaitingForReady(600000);
  ASSERT_TRUE(services.Start("Sleeper"));
  const ServiceStatus first = services.StatusOf("Sleeper");
  EXPECT_EQ(first.currentState, kServiceStartPending);
  EXPECT_GT(first.waitHint, 0u);
  ServiceStatus later;
  // The sample that ends the wait is kept in later, so the state checked below belongs to the same
  // answer as the risen check point.
  EXPECT_TRUE(WaitUntil([&] {
    later = services.StatusOf("Sleeper");
    return later.checkPoint > first.checkPoint;
  })) << "the caller keeps waiting while the check point rises";
  EXPECT_EQ(later.currentState, kServiceStartPending);
}

TEST_F(SupervisedServicesTest, AServiceThatNeverListensRunsOnceTheReadyWaitIsOver) {
  Define("Sleeper", "/bin/sleep 600");
  SupervisedServices services = WaitingForReady(200);
  ASSERT_TRUE(services.Start("Sleeper"));
  // The first polls may still see start pending. Sleep opens no port, so only the end of the 200
  // ms can turn the state into running.
  EXPECT_TRUE(WaitUntil([&] { return StateOf(services, "Sleeper") == kServiceRunning; }));
}

TEST_F(SupervisedServicesTest, AProcessThatIgnoresTheStopSignalIsKilled) {
  // An empty trap makes the shell ignore SIGTERM, and an ignored signal stays ignored across exec,
  // so the sleep that replaces the shell ignores it too.
  Define("Stubborn", "/bin/sh -c \"trap '' TERM; exec /bin/sleep 600\"");
  ASSERT_TRUE(services_.Start("Stubborn"));
  const auto pid = PidOf("Stubborn");
  ASSERT_TRUE(pid);
  // Start can return before the shell has run its trap. A stop sent that early would end the
  // process with SIGTERM, and the kill would go untested.
  ASSERT_TRUE(WaitUntil([&] { return Ignores(pid->pid, SIGTERM); })) << "the trap is set";
  EXPECT_TRUE(services_.Stop("Stubborn"));
  EXPECT_EQ(StateOf(services_, "Stubborn"), kServiceStopped);
}

TEST_F(SupervisedServicesTest, TheServiceGetsAFreshEnvironmentAndNoOpenFileOfTheStarter) {
  setenv("VELMORA_TEST_SECRET", "must-not-leak", 1);
  const std::string held = Folder().Write("held.fdb", "data");
  // Without close-on-exec the descriptor passes through fork and exec, so the service would hold
  // the file open unless the start closes it.
  const int fd = open(held.c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 0);
  Define("Sleeper", "/bin/sleep 600");
  // The result is checked only after the descriptor and the variable are gone, because a failed
  // ASSERT leaves the test at once and would skip both.
  const bool started = services_.Start("Sleeper");
  close(fd);
  unsetenv("VELMORA_TEST_SECRET");
  ASSERT_TRUE(started);
  const auto pid = PidOf("Sleeper");
  ASSERT_TRUE(pid);

  std::ifstream in("/proc/" + std::to_string(pid->pid) + "/environ", std::ios::binary);
  // The entries are separated by NUL bytes. The string is built from iterators and keeps them, so
  // the searches below cover the whole environment and not just its first entry.
  const std::string environment((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(environment.find("VELMORA_TEST_SECRET"), std::string::npos);
  EXPECT_NE(environment.find("PATH=/usr/local/sbin:"), std::string::npos);

  const std::string fdFolder = "/proc/" + std::to_string(pid->pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fdFolder)) {
    std::error_code error;
    // Each entry is a link to what the descriptor has open. If a link cannot be read, the error is
    // ignored and the empty target does not match the held file.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    EXPECT_NE(target.string(), held) << entry.path();
  }
}

TEST_F(SupervisedServicesTest, RunsAsTheAccountTheKeyNames) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can run a service as another user";
  Define("AsNobody", "/bin/sleep 600", ".\\nobody");
  ASSERT_TRUE(services_.Start("AsNobody"));
  const auto pid = PidOf("AsNobody");
  ASSERT_TRUE(pid);
  std::ifstream status("/proc/" + std::to_string(pid->pid) + "/status");
  std::string uidLine;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) == 0) uidLine = line;
  }
  // The line lists the real, effective, saved and file system uid. 65534 is the uid of nobody on
  // common Linux distributions, and the test needs that account to exist.
  EXPECT_NE(uidLine.find("65534"), std::string::npos) << uidLine;
}

TEST_F(SupervisedServicesTest, AServiceThatCannotStartSaysWhyInItsLog) {
  // Four ways to fail: a program that does not exist, a file without execute permission, a path
  // that is not absolute and an unknown account. The arguments after the first path are not part
  // of the program's name.
  Define("NoProgram", Folder().In("bin/missing") + " -p 3051");
  Define("NotExecutable", Folder().Write("plain.txt", "text"));
  Define("RelativePath", "sleep 600");
  Define("NoAccount", "/bin/sleep 600", "no-such-user-velmora");
  for (const char* name : {"NoProgram", "NotExecutable", "RelativePath", "NoAccount"}) {
    // The failure has to reach the caller as the result of Start, and no process may be left that
    // would make the state anything but stopped.
    EXPECT_FALSE(services_.Start(name)) << name;
    EXPECT_EQ(StateOf(services_, name), kServiceStopped) << name;
  }
  std::ifstream log(Folder().In("log/NoProgram.log"));
  std::string line;
  // Only the first line is read, so the reason has to come before anything else in the log.
  std::getline(log, line);
  EXPECT_NE(line.find("no executable program " + Folder().In("bin/missing")), std::string::npos) << line;
}

TEST(SupervisedServiceAccount, TheSystemsOwnNamesMeanRootAndADomainIsDropped) {
  struct Case {
    const char* objectName;
    const char* user;
  };
  // Dropping the part before the backslash would turn NT AUTHORITY\SYSTEM into a user SYSTEM, so
  // that name has to be recognized as a whole first. For SHOP\firebird the drop leaves firebird.
  // An empty name means root, and the system's names match in either case, as localsystem shows.
  const Case cases[] = {
      {"", "root"},
      {"LocalSystem", "root"},
      {"localsystem", "root"},
      {"NT AUTHORITY\\SYSTEM", "root"},
      {".\\nobody", "nobody"},
      {"SHOP\\firebird", "firebird"},
      {"firebird", "firebird"},
  };
  for (const Case& c : cases) EXPECT_EQ(AccountFor(c.objectName), c.user) << c.objectName;
}

}  // namespace
}  // namespace updater::platform
