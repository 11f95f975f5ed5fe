// A lock file another user put beside the installation (or a link in its
// place) would keep every operation away, the way out of a database left in
// shutdown included. Each operation stops before it changes anything and
// tells the operator whose file it is, not that another updater works.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include "platform/sim/SimPath.h"
#include "tests/engine/support/EngineRun.h"
#include "update/InstallationLock.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::sim;

class ForeignLock : public ::testing::Test {
 protected:
  ForeignLock() : bench_(machine_) {}

  std::string LockPath() {
    auto& env = machine_.env();
    return InstallationLockPath(env, env.files.FullPath(bench_.installation().ProgramFolder()));
  }

  void ExpectEveryOperationRefused(const std::string& why) {
    const std::function<RunResult()> operations[] = {
        [&] { return bench_.Update(); },
        [&] { return bench_.Shutdown(); },
        [&] { return bench_.Online(); },
    };
    for (const auto& operation : operations) {
      const RunResult result = operation();
      ASSERT_EQ(result.end, RunEnd::Failed);
      EXPECT_NE(result.message.find("Файл блокировки \"" + LockPath() + "\""), std::string::npos)
          << result.message;
      EXPECT_NE(result.message.find(why), std::string::npos) << result.message;
      EXPECT_EQ(result.message.find("уже работает другая программа обновления"), std::string::npos)
          << result.message;
    }
    EXPECT_TRUE(bench_.host().dialogs.empty());
    auto& installation = bench_.installation();
    EXPECT_EQ(SimInstallation::Snapshot(installation.ClientFolder()), SimInstallation::OldClientTree());
    EXPECT_EQ(SimInstallation::Contents(installation.DatabasePath()), SimInstallation::kOldDatabase);
    EXPECT_FALSE(bench_.firebird().shutDown);
    EXPECT_TRUE(installation.TemporaryTrees().empty());
  }

  sim::SimMachine machine_;
  EngineBench bench_;
};

TEST_F(ForeignLock, ALockFileOfAnotherUserStopsEveryOperationNamingTheOwner) {
  std::ofstream(sim::FsPath(LockPath())) << "theirs";
  machine_.files().GiveToOtherUser(LockPath(), "OFFICE\\clerk");
  ExpectEveryOperationRefused("OFFICE\\clerk");
  EXPECT_EQ(SimInstallation::Contents(LockPath()), "theirs");
}

TEST_F(ForeignLock, ALinkInPlaceOfTheLockFileIsNeverFollowed) {
  const std::string target = bench_.installation().ServerFolder() + "/elsewhere";
  std::ofstream(sim::FsPath(target)) << "kept";
  // Where the system can make a link (Wine cannot).
  std::error_code noLink;
  fs::create_symlink(sim::FsPath(target), sim::FsPath(LockPath()), noLink);
  if (noLink) GTEST_SKIP() << "this system cannot make a link";
  ExpectEveryOperationRefused("reparse point");
  EXPECT_EQ(SimInstallation::Contents(target), "kept");
}

}  // namespace
}  // namespace updater::test
