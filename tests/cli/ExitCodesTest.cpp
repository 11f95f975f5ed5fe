// The exit code of an update from how the engine's run ended and what it
// recorded, and of the single commands.
#include <gtest/gtest.h>

#include "cli/ExitCodes.h"

namespace updater::cli {
namespace {

RunRecord Record(bool liveFilesChanged, bool rolledBack, bool restoreComplete, bool onlineFailed) {
  RunRecord record;
  record.initialised = true;
  record.liveFilesChanged = liveFilesChanged;
  record.rolledBack = rolledBack;
  record.restoreComplete = restoreComplete;
  record.onlineFailed = onlineFailed;
  return record;
}

struct Case {
  const char* what;
  RunEnd end;
  RunRecord record;
  ExitCode code;
};

TEST(ExitCodes, UpdateRun) {
  const std::vector<Case> cases = {
      {"installed", RunEnd::Returned, Record(true, false, false, false), kExitDone},
      {"installed, online failed", RunEnd::Failed, Record(true, false, false, true), kExitNeedsAdmin},
      {"declined", RunEnd::Aborted, Record(false, false, false, false), kExitRefused},
      {"failed before any change", RunEnd::Failed, Record(false, false, false, false),
       kExitNothingChanged},
      {"rolled back completely", RunEnd::Failed, Record(true, true, true, false), kExitRolledBack},
      {"rollback's restore failed", RunEnd::Failed, Record(true, true, false, false),
       kExitNeedsAdmin},
      {"rolled back, online failed", RunEnd::Failed, Record(true, true, true, true),
       kExitNeedsAdmin},
      {"preparation failed, online failed", RunEnd::Failed, Record(false, false, false, true),
       kExitNeedsAdmin},
      {"live files changed, no rollback", RunEnd::Failed, Record(true, false, false, false),
       kExitNeedsAdmin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UpdateExitCode(c.end, c.record), c.code);
  }
}

TEST(ExitCodes, SingleCommands) {
  EXPECT_EQ(CommandExitCode(RunEnd::Returned), kExitDone);
  EXPECT_EQ(CommandExitCode(RunEnd::Failed), kExitNothingChanged);
  EXPECT_EQ(CommandExitCode(RunEnd::Aborted), kExitRefused);
}

}  // namespace
}  // namespace updater::cli
