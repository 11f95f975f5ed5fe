// The one reading of how an update run ended, from how the engine's call
// ended and what the run recorded: the window's caption, the console's exit
// code and the report all show it. The rows are the records the engine
// writes for each kind of end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/RunOutcome.h"

namespace updater {
namespace {

struct Flags {
  bool liveFilesChanged = false;
  bool installed = false;
  bool rolledBack = false;
  bool restoreComplete = false;
  bool onlineFailed = false;
  bool folderLeftAside = false;
};

RunRecord Record(const Flags& flags) {
  RunRecord record;
  record.initialised = true;
  record.databaseShutDown = true;
  record.liveFilesChanged = flags.liveFilesChanged;
  record.scriptStarted = flags.liveFilesChanged;
  record.installed = flags.installed;
  record.folderLeftAside = flags.folderLeftAside;
  record.rolledBack = flags.rolledBack;
  record.restoreComplete = flags.restoreComplete;
  record.onlineFailed = flags.onlineFailed;
  return record;
}

struct Case {
  const char* what;
  RunEnd end;
  Flags flags;
  RunOutcome outcome;
  bool needsAdministrator;
};

TEST(RunOutcome, FromTheEndAndTheRecord) {
  const std::vector<Case> cases = {
      {"installed, database online",
       RunEnd::Returned,
       {.liveFilesChanged = true, .installed = true},
       RunOutcome::Updated,
       false},
      {"installed, the online step failed",
       RunEnd::Failed,
       {.liveFilesChanged = true, .installed = true, .onlineFailed = true},
       RunOutcome::UpdatedLeftInShutdown,
       true},
      {"a question answered No", RunEnd::Aborted, {}, RunOutcome::Refused, false},
      {"failed before anything live changed", RunEnd::Failed, {}, RunOutcome::NothingChanged, false},
      // Not "nothing changed": the database stays in shutdown.
      {"preparation failed, and the online step failed",
       RunEnd::Failed,
       {.onlineFailed = true},
       RunOutcome::NothingChangedLeftInShutdown,
       true},
      {"rolled back completely",
       RunEnd::Failed,
       {.liveFilesChanged = true, .rolledBack = true, .restoreComplete = true},
       RunOutcome::RolledBack,
       false},
      // Not "rolled back": the restored database did not go online.
      {"rolled back completely, the online step failed",
       RunEnd::Failed,
       {.liveFilesChanged = true, .rolledBack = true, .restoreComplete = true, .onlineFailed = true},
       RunOutcome::RolledBackLeftInShutdown,
       true},
      {"the rollback's restore failed",
       RunEnd::Failed,
       {.liveFilesChanged = true, .rolledBack = true},
       RunOutcome::RestoreIncomplete,
       true},
      {"the restore failed, the database kept in shutdown",
       RunEnd::Failed,
       {.liveFilesChanged = true, .rolledBack = true, .onlineFailed = true},
       RunOutcome::RestoreIncomplete,
       true},
      // Not "nothing changed": the script or the copy had begun.
      {"live files changed, no rollback",
       RunEnd::Failed,
       {.liveFilesChanged = true},
       RunOutcome::LiveFilesUncertain,
       true},
      {"installed, the journal or the log not closed",
       RunEnd::Failed,
       {.liveFilesChanged = true, .installed = true},
       RunOutcome::LiveFilesUncertain,
       true},
      // Not "nothing changed": the installation waits under another name.
      {"the program folder not renamed back",
       RunEnd::Failed,
       {.folderLeftAside = true},
       RunOutcome::FolderLeftAside,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunOutcome outcome = OutcomeOf(c.end, Record(c.flags));
    EXPECT_EQ(outcome, c.outcome) << OutcomeName(outcome);
    EXPECT_EQ(NeedsAdministrator(outcome), c.needsAdministrator);
  }
}

}  // namespace
}  // namespace updater
