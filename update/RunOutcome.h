#pragma once
// How an update run ended, read once from its record: the window's final
// caption, the console's exit code, the report's outcome and the fault
// sweep's checks all read this one answer.

#include "update/uUpdate.h"

namespace updater {

// How the run's call ended.
enum class RunEnd { Returned, Aborted, Failed };

enum class RunOutcome {
  Updated,                       // installed, database online
  UpdatedLeftInShutdown,         // installed, and the database could not go online
  Refused,                       // a question was answered No; nothing changed
  NothingChanged,                // failed before anything live changed
  NothingChangedLeftInShutdown,  // failed before the installation, the database left in shutdown
  RolledBack,                    // failed, and the restore from the backup completed
  RolledBackLeftInShutdown,      // rolled back completely, the database left in shutdown
  RestoreIncomplete,             // failed, and the restore did not complete
  LiveFilesUncertain,            // live files changed and no rollback began
  FolderLeftAside,               // the program folder stays under its other name; the recovery puts it back
};

RunOutcome OutcomeOf(RunEnd end, const RunRecord& record);

// True when someone must look at the installation before it is used again.
bool NeedsAdministrator(RunOutcome outcome);

// The report's name of the outcome ("updated", "rolled-back", ...).
const char* OutcomeName(RunOutcome outcome);

}  // namespace updater
