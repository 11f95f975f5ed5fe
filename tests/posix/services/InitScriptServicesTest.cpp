// The machine's SysV scripts as services.

#include "platform/posix/services/InitScriptServices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/posix/services/ServiceTestSupport.h"

namespace updater::platform {
namespace {

// Checks services driven through SysV scripts by running real shell scripts in a temporary folder.
// Each script made by AddInitScript marks itself as running with a state file, so a start, a stop
// and a status query, which are separate runs of the script, agree through that file.
class InitScriptServicesTest : public ::testing::Test {
 protected:
  servicetests::ServiceFolders folders_;
  // Built from the folder's settings, so folders_ has to stay declared before it.
  InitScriptServices scripts_{folders_.Settings().initScriptFolder};
};

TEST_F(InitScriptServicesTest, OnlyAnExecutableFileOfTheNameIsAService) {
  folders_.AddInitScript("fbvelmora");
  folders_.Folder().Write("init.d/plain", "#!/bin/sh\nexit 0\n");  // not executable
  // A folder normally carries execute bits too, so the permission alone would let it pass as a
  // service.
  std::filesystem::create_directory(folders_.Folder().In("init.d/folder"));
  EXPECT_TRUE(scripts_.Knows("fbvelmora"));
  EXPECT_FALSE(scripts_.Knows("plain"));
  EXPECT_FALSE(scripts_.Knows("folder"));
  EXPECT_FALSE(scripts_.Knows("missing"));
}

TEST_F(InitScriptServicesTest, StartAndStopRunTheScriptAndItsStatusTellsTheState) {
  folders_.AddInitScript("fbvelmora");
  EXPECT_EQ(scripts_.StatusOf("fbvelmora").currentState, kServiceStopped);
  EXPECT_TRUE(scripts_.Start("fbvelmora"));
  EXPECT_EQ(scripts_.StatusOf("fbvelmora").currentState, kServiceRunning);
  EXPECT_TRUE(scripts_.Stop("fbvelmora"));
  EXPECT_EQ(scripts_.StatusOf("fbvelmora").currentState, kServiceStopped);
}

TEST_F(InitScriptServicesTest, AFailingScriptIsAFailedStart) {
  folders_.AddInitScript("broken", /*failStart=*/true);
  EXPECT_FALSE(scripts_.Start("broken"));
  // The failing start exits with 1 before it writes a state file, so the status still says
  // stopped.
  EXPECT_EQ(scripts_.StatusOf("broken").currentState, kServiceStopped);
}

}  // namespace
}  // namespace updater::platform
