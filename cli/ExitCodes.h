#pragma once
// What velmora-update's exit code tells a deployment tool.

#include "update/RunOutcome.h"

namespace updater::cli {

enum ExitCode : int {
  kExitDone = 0,            // updated, the command succeeded, or --check found the update ready
  kExitNothingChanged = 1,  // failed before anything changed, or nothing needed restoring
  kExitRolledBack = 2,      // failed, and the rollback completed
  kExitNeedsAdmin = 3,      // the restore failed, or the database was left in shutdown
  kExitRefused = 4,         // a question was answered No, by the operator or by default
  kExitUsage = 64,
};

// The exit code of an update run: the run's one reading of how it ended,
// the same that the window's caption shows.
ExitCode UpdateExitCode(RunOutcome outcome);

// The exit code of a rehearsal: whether the script would pass, fail, or
// could not be tried.
ExitCode RehearsalExitCode(bool made, bool scriptPassed);

// The exit code of a database mode or service command: it changes one
// thing, which either happened or not.
ExitCode CommandExitCode(RunEnd end);

}  // namespace updater::cli
