// The exit code of an update from how the engine's run ended and what it
// recorded, read through the run's typed outcome, and of the single
// commands.
#include <gtest/gtest.h>

#include "cli/ExitCodes.h"

namespace updater::cli {
namespace {

RunRecord Record(bool liveFilesChanged, bool rolledBack, bool restoreComplete, bool onlineFailed,
                 bool installed = false) {
  RunRecord record;
  record.initialised = true;
  record.liveFilesChanged = liveFilesChanged;
  record.rolledBack = rolledBack;
  record.restoreComplete = restoreComplete;
  record.onlineFailed = onlineFailed;
  record.installed = installed;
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
      {"failed before any change", RunEnd::Failed, Record(false, false, false, false), kExitNothingChanged},
      {"rolled back completely", RunEnd::Failed, Record(true, true, true, false), kExitRolledBack},
      {"rollback's restore failed", RunEnd::Failed, Record(true, true, false, false), kExitNeedsAdmin},
      {"rolled back, online failed", RunEnd::Failed, Record(true, true, true, true), kExitNeedsAdmin},
      {"preparation failed, online failed", RunEnd::Failed, Record(false, false, false, true),
       kExitNeedsAdmin},
      {"live files changed, no rollback", RunEnd::Failed, Record(true, false, false, false),
       kExitNeedsAdmin},
      // The records the engine writes for these runs in full.
      {"installed and recorded so, online failed", RunEnd::Failed, Record(true, false, false, true, true),
       kExitNeedsAdmin},
      {"installed and recorded so, journal or log not closed", RunEnd::Failed,
       Record(true, false, false, false, true), kExitNeedsAdmin},
      {"rolled back, the restore failed, database kept in shutdown", RunEnd::Failed,
       Record(true, true, false, true), kExitNeedsAdmin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UpdateExitCode(OutcomeOf(c.end, c.record)), c.code);
  }
}

// Every outcome that leaves the installation to an administrator says so,
// and no other does: a deployment tool reads 3 as "look at it".
TEST(ExitCodes, NeedsAdministratorIsThree) {
  for (const RunOutcome outcome :
       {RunOutcome::Updated, RunOutcome::UpdatedLeftInShutdown, RunOutcome::Refused,
        RunOutcome::NothingChanged, RunOutcome::NothingChangedLeftInShutdown, RunOutcome::RolledBack,
        RunOutcome::RolledBackLeftInShutdown, RunOutcome::RestoreIncomplete,
        RunOutcome::LiveFilesUncertain}) {
    SCOPED_TRACE(OutcomeName(outcome));
    EXPECT_EQ(UpdateExitCode(outcome) == kExitNeedsAdmin, NeedsAdministrator(outcome));
  }
}

TEST(ExitCodes, SingleCommands) {
  EXPECT_EQ(CommandExitCode(RunEnd::Returned), kExitDone);
  EXPECT_EQ(CommandExitCode(RunEnd::Failed), kExitNothingChanged);
  EXPECT_EQ(CommandExitCode(RunEnd::Aborted), kExitRefused);
}

}  // namespace
}  // namespace updater::cli
