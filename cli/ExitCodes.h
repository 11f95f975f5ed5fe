#pragma once
// What velmora-update's exit code tells a deployment tool.

#include "update/uUpdate.h"

namespace updater::cli {

enum ExitCode : int {
  kExitDone = 0,             // updated, the command succeeded, or --check found the update ready
  kExitNothingChanged = 1,   // failed before anything changed, or nothing needed restoring
  kExitRolledBack = 2,       // failed, and the rollback completed
  kExitNeedsAdmin = 3,       // the restore failed, or the database was left in shutdown
  kExitRefused = 4,          // a question was answered No, by the operator or by default
  kExitUsage = 64,
};

// How a run or command ended.
enum class RunEnd { Returned, Aborted, Failed };

// The exit code of an update run from its end and what the engine recorded.
ExitCode UpdateExitCode(RunEnd end, const RunRecord& record);

// The exit code of a database mode or service command: it changes one
// thing, which either happened or not.
ExitCode CommandExitCode(RunEnd end);

}  // namespace updater::cli
