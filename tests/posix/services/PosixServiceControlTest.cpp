// The Windows manager's rules over the Linux runners, and which runner a
// service gets.

#include "platform/posix/services/PosixServiceControl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/posix/registry/PosixRegistry.h"
#include "platform/posix/services/SupervisedProcess.h"
#include "tests/posix/services/ServiceTestSupport.h"

namespace updater::platform {
namespace {

constexpr std::uint32_t kAllAccess = kServiceQueryStatus | kServiceStart | kServiceStop;

// The members are built in the order they are declared: folders_ first, since registry_ takes its
// path from it.
class PosixServiceControlTest : public ::testing::Test {
 protected:
  PosixServiceControlTest() : registry_(Folder().In("registry.reg")) {
    // The registry file counts for root only where nobody else may write.
    chmod(Folder().Path().c_str(), 0755);
  }
  ~PosixServiceControlTest() override {
    // A supervised process outlives the test that started it, so one left by a failed assertion is
    // stopped here. This has to happen in the destructor's body, while the temporary folder with
    // the pid file still exists.
    if (const auto pid = ReadPidFile(Folder().In("run/Fb.pid"))) StopProcess(*pid, 0);
  }

  const testsupport::TempFolder& Folder() const { return folders_.Folder(); }

  // The manager, made once the test laid out what it should find.
  PosixServiceControl& Manager() {
    if (!services_) {
      services_.emplace(registry_, folders_.Settings());
      // The empty name means this machine. The handle is kept for the whole test, and Open()
      // passes it on.
      manager_ = services_->OpenManager("");
    }
    return *services_;
  }
  Handle Open(const std::string& name, std::uint32_t access = kAllAccess) {
    // Manager() also sets manager_ on its first call. That works because C++17 evaluates the
    // object expression before the arguments, so the handle passed here is already the opened one.
    return Manager().OpenService(manager_, name, access);
  }
  ServiceState State(Handle service) {
    ServiceStatus status;
    // A failed query marks the test as failed but does not leave it, so the handle given here
    // needs query access.
    EXPECT_TRUE(Manager().QueryStatus(service, status));
    return static_cast<ServiceState>(status.currentState);
  }

  servicetests::ServiceFolders folders_;
  PosixRegistry registry_;
  std::optional<PosixServiceControl> services_;
  Handle manager_ = kNoHandle;
};

TEST_F(PosixServiceControlTest, OnlyPlainNamesOfKnownServicesOnThisMachineOpen) {
  folders_.AddInitScript("Defined");
  // Beside the scripts' folder: what "../Defined" would reach.
  std::filesystem::copy_file(Folder().In("init.d/Defined"), Folder().In("Defined"));
  // The copy keeps its execute permission, so init.d/../Defined is a runnable script. A lookup by
  // path alone would find it, and the refusal has to come from the name.
  for (const char* name : {"Missing", "", "../Defined", "Defined;rm", "-Defined", ".Defined"}) {
    EXPECT_EQ(Open(name), kNoHandle) << name;
  }
  EXPECT_NE(Open("Defined"), kNoHandle);
  EXPECT_EQ(Manager().OpenManager("OTHERPC"), kNoHandle) << "other machines are not reached";
  const Handle service = Open("Defined");
  EXPECT_EQ(Manager().OpenService(service, "Defined", kAllAccess), kNoHandle) << "a service is no manager";
  ServiceStatus status;
  EXPECT_FALSE(Manager().QueryStatus(manager_, status)) << "the manager is no service";
}

TEST_F(PosixServiceControlTest, AControlNeedsTheAccessTheServiceWasOpenedWith) {
  folders_.AddInitScript("Fb");
  const Handle queryOnly = Open("Fb", kServiceQueryStatus);
  EXPECT_FALSE(Manager().StartService(queryOnly));
  EXPECT_EQ(State(queryOnly), kServiceStopped);
  const Handle startOnly = Open("Fb", kServiceStart);
  ServiceStatus status;
  EXPECT_FALSE(Manager().QueryStatus(startOnly, status));
  // Access belongs to the handle and not to the service: the start through this one is seen
  // through queryOnly below, because the state is in the script's file.
  EXPECT_TRUE(Manager().StartService(startOnly));
  EXPECT_FALSE(Manager().StopService(queryOnly, status));
  EXPECT_EQ(State(queryOnly), kServiceRunning);
  Manager().CloseHandle(queryOnly);
  EXPECT_FALSE(Manager().QueryStatus(queryOnly, status)) << "a closed handle";
}

TEST_F(PosixServiceControlTest, AStartNeedsAStoppedServiceAndAStopARunningOne) {
  folders_.AddInitScript("Fb");
  const Handle service = Open("Fb");
  ServiceStatus status;
  EXPECT_FALSE(Manager().StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceStopped) << "a refused stop reports the state";
  EXPECT_TRUE(Manager().StartService(service));
  EXPECT_FALSE(Manager().StartService(service)) << "already running";
  EXPECT_TRUE(Manager().StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceStopped);
}

TEST_F(PosixServiceControlTest, APendingServiceRefusesAStartAndAFailedStopSaysSo) {
  folders_.AddInitScript("Fb");
  folders_.RunSystemd();
  const Handle service = Open("Fb");
  folders_.SetUnitState("activating");
  // The script could only answer running or stopped. This state comes from systemctl's word, so
  // systemd drives the service even though a script of the name exists.
  EXPECT_EQ(State(service), kServiceStartPending);
  EXPECT_FALSE(Manager().StartService(service)) << "pending is not stopped";
  folders_.SetUnitState("active");
  // The exit code applies to calls other than is-active. The stop therefore fails while a status
  // query still gets the word active, and the refused stop reports running.
  folders_.SetSystemctlExit(1);
  ServiceStatus status;
  EXPECT_FALSE(Manager().StopService(service, status));
  EXPECT_EQ(status.currentState, kServiceRunning);
}

// The same name laid out for every runner, less one at a time: the first in
// the order that knows it drives it.
TEST_F(PosixServiceControlTest, SystemdGoesFirstThenTheSysVScriptThenTheRegistry) {
  folders_.Folder().Write("registry.reg",
                          "REGEDIT4\n" + servicetests::ServiceKeyText("Fb", "/bin/sleep 600"));
  folders_.AddInitScript("Fb");
  folders_.RunSystemd();
  folders_.SetUnitState("inactive");

  EXPECT_TRUE(Manager().StartService(Open("Fb")));
  // The whole list of calls is compared: opening runs no systemctl, and a start asks for the state
  // before it acts.
  EXPECT_EQ(folders_.SystemctlCalls(), "is-active Fb.service\nstart Fb.service\n")
      << "systemd runs the script";

  std::filesystem::remove(Folder().In("systemd"));
  EXPECT_TRUE(Manager().StartService(Open("Fb")));
  EXPECT_TRUE(std::filesystem::exists(folders_.StateFileOf("Fb"))) << "the script started it";
  EXPECT_FALSE(ReadPidFile(Folder().In("run/Fb.pid")));

  std::filesystem::remove(Folder().In("init.d/Fb"));
  // The script's state file is still there and says running, but the registry's runner goes by its
  // own pid file, so the start is accepted.
  const Handle supervised = Open("Fb");
  EXPECT_TRUE(Manager().StartService(supervised));
  EXPECT_TRUE(ReadPidFile(Folder().In("run/Fb.pid"))) << "the registry's definition runs supervised";
  ServiceStatus status;
  EXPECT_TRUE(Manager().StopService(supervised, status));
}

}  // namespace
}  // namespace updater::platform
