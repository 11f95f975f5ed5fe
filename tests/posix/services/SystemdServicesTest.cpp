// systemd's units as services, through a stand-in systemctl.

#include "platform/posix/services/SystemdServices.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/posix/services/ServiceTestSupport.h"

namespace updater::platform {
namespace {

// Members are built in the order they are declared, so folders_ must stay first: the other two
// take their folders from its settings, and systemd_ is also given scripts_.
class SystemdServicesTest : public ::testing::Test {
 protected:
  servicetests::ServiceFolders folders_;
  InitScriptServices scripts_{folders_.Settings().initScriptFolder};
  SystemdServices systemd_{folders_.Settings().systemdRunFolder, scripts_};
};

// One systemd_ object serves before and after RunSystemd, so whether systemd runs has to be asked
// at the call and not kept from construction.
TEST_F(SystemdServicesTest, KnowsTheSysVScriptsItRunsOnlyWhileItRuns) {
  folders_.AddInitScript("fbvelmora");
  EXPECT_FALSE(systemd_.Knows("fbvelmora")) << "systemd does not run";
  folders_.RunSystemd();
  EXPECT_TRUE(systemd_.Knows("fbvelmora"));
  EXPECT_FALSE(systemd_.Knows("velmora-no-such-unit"));
}

TEST_F(SystemdServicesTest, UnitsOnTheirWayUpOrDownArePending) {
  folders_.RunSystemd();
  struct Case {
    const char* word;
    ServiceState state;
  };
  const Case cases[] = {
      {"active", kServiceRunning},          {"reloading", kServiceRunning},
      {"activating", kServiceStartPending}, {"deactivating", kServiceStopPending},
      {"inactive", kServiceStopped},        {"failed", kServiceStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    folders_.SetUnitState(c.word);
    const ServiceStatus status = systemd_.StatusOf("fbvelmora");
    EXPECT_EQ(status.currentState, c.state);
    const bool pending = c.state == kServiceStartPending || c.state == kServiceStopPending;
    // The hint has to be above zero for the two pending states and zero for the other four words,
    // so a settled unit asks for no wait.
    EXPECT_EQ(status.waitHint > 0, pending) << "the caller polls a pending unit, not spins";
  }
  // An unknown word, here with a line end behind it, counts as stopped.
  EXPECT_EQ(StateOfUnit("unknown word\n"), kServiceStopped);
}

TEST_F(SystemdServicesTest, StartAndStopAskSystemctlForTheUnitOfTheName) {
  folders_.RunSystemd();
  EXPECT_TRUE(systemd_.Start("fbvelmora"));
  EXPECT_TRUE(systemd_.Stop("fbvelmora"));
  folders_.SetSystemctlExit(5);
  EXPECT_FALSE(systemd_.Start("fbvelmora")) << "systemctl's failure is the start's";
  EXPECT_FALSE(systemd_.Stop("fbvelmora"));
  // The log holds both pairs of calls: the failing ones are recorded too, and the names reach
  // systemctl with ".service" added.
  EXPECT_EQ(folders_.SystemctlCalls(),
            "start fbvelmora.service\nstop fbvelmora.service\n"
            "start fbvelmora.service\nstop fbvelmora.service\n");
}

}  // namespace
}  // namespace updater::platform
