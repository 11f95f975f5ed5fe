// Service control by name against a real service of ours, registered with
// the service control manager for each test.

#include <gtest/gtest.h>

#include "platform/Env.h"
#include "sys/uQpxRout.h"
#include "tests/win32/TestServiceInstall.h"

namespace updater {
namespace {

using win32test::InstalledTestService;

// Members are destroyed in reverse order, so service_ is stopped and deleted before folder_, which
// holds its program, goes away. Keep the declarations in this order.
class ServicesTest : public ::testing::Test {
 protected:
  // The process id keeps service names of parallel runs apart, and the space in the program name
  // puts the quoting of the service's command line to use.
  ServicesTest()
      : folder_("updater-service"),
        service_("VelmoraTestService" + std::to_string(GetCurrentProcessId()),
                 folder_.Path() / L"test service.exe") {}

  platform::Env& env() { return platform::DefaultEnv(); }
  const std::string& name() const { return service_.Name(); }

  win32test::TemporaryFolder folder_;
  InstalledTestService service_;
};

// The test service spends about 450 ms in start pending, three steps of 150 ms. State() does not
// wait, so a start that returned early would show up here.
TEST_F(ServicesTest, StartWaitsThroughStartPendingUntilRunning) {
  EXPECT_EQ(QueryServiceState(env(), "", name()), platform::kServiceStopped);
  EXPECT_TRUE(StartServiceByName(env(), "", name()));
  EXPECT_EQ(service_.State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_EQ(QueryServiceState(env(), "", name()), platform::kServiceRunning);
}

TEST_F(ServicesTest, StartOfARunningServiceIsRefused) {
  ASSERT_TRUE(StartServiceByName(env(), "", name()));
  EXPECT_FALSE(StartServiceByName(env(), "", name()));
  EXPECT_EQ(QueryServiceState(env(), "", name()), platform::kServiceRunning);
}

// Stopping takes about 300 ms, two steps of 150 ms after the first stop pending report.
TEST_F(ServicesTest, StopWaitsThroughStopPendingUntilStopped) {
  ASSERT_TRUE(StartServiceByName(env(), "", name()));
  EXPECT_TRUE(StopServiceByName(env(), "", name()));
  EXPECT_EQ(service_.State(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(QueryServiceState(env(), "", name()), platform::kServiceStopped);
}

// Covers both ways of being stopped: never started, and stopped after a run.
TEST_F(ServicesTest, StopOfAStoppedServiceSucceedsFromTheRefusalsStatus) {
  EXPECT_TRUE(StopServiceByName(env(), "", name()));
  ASSERT_TRUE(StartServiceByName(env(), "", name()));
  ASSERT_TRUE(StopServiceByName(env(), "", name()));
  EXPECT_TRUE(StopServiceByName(env(), "", name()));
}

// The state alone cannot tell a missing service from a stopped one; stopping can, since it fails
// here but succeeds for a stopped service.
TEST_F(ServicesTest, AMissingServiceReadsAsStoppedAndCannotBeStartedOrStopped) {
  const std::string missing = name() + "Missing";
  EXPECT_EQ(QueryServiceState(env(), "", missing), platform::kServiceStopped);
  EXPECT_FALSE(StopServiceByName(env(), "", missing));
  EXPECT_FALSE(StartServiceByName(env(), "", missing));
}

}  // namespace
}  // namespace updater
