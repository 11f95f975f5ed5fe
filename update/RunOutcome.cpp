#include "update/RunOutcome.h"

namespace updater {

RunOutcome OutcomeOf(RunEnd end, const RunRecord& record) {
  if (end == RunEnd::Returned) {
    return record.onlineFailed ? RunOutcome::UpdatedLeftInShutdown : RunOutcome::Updated;
  }
  if (record.rolledBack) {
    if (!record.restoreComplete) return RunOutcome::RestoreIncomplete;
    return record.onlineFailed ? RunOutcome::RolledBackLeftInShutdown : RunOutcome::RolledBack;
  }
  // Nothing live changed, but the installation is not where it belongs
  // until the recovery renames it back.
  if (record.folderLeftAside) return RunOutcome::FolderLeftAside;
  // An installation whose online step alone failed is in place.
  if (record.installed && record.onlineFailed) return RunOutcome::UpdatedLeftInShutdown;
  // Live files changed with no rollback begun: nothing tells that they are
  // as they were.
  if (record.liveFilesChanged) return RunOutcome::LiveFilesUncertain;
  if (record.onlineFailed) return RunOutcome::NothingChangedLeftInShutdown;
  return end == RunEnd::Aborted ? RunOutcome::Refused : RunOutcome::NothingChanged;
}

bool NeedsAdministrator(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Updated:
    case RunOutcome::Refused:
    case RunOutcome::NothingChanged:
    case RunOutcome::RolledBack: return false;
    case RunOutcome::UpdatedLeftInShutdown:
    case RunOutcome::NothingChangedLeftInShutdown:
    case RunOutcome::RolledBackLeftInShutdown:
    case RunOutcome::RestoreIncomplete:
    case RunOutcome::LiveFilesUncertain:
    case RunOutcome::FolderLeftAside: break;
  }
  return true;
}

const char* OutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Updated: return "updated";
    case RunOutcome::UpdatedLeftInShutdown: return "updated-database-in-shutdown";
    case RunOutcome::Refused: return "refused";
    case RunOutcome::NothingChanged: return "nothing-changed";
    case RunOutcome::NothingChangedLeftInShutdown: return "nothing-changed-database-in-shutdown";
    case RunOutcome::RolledBack: return "rolled-back";
    case RunOutcome::RolledBackLeftInShutdown: return "rolled-back-database-in-shutdown";
    case RunOutcome::RestoreIncomplete: return "restore-incomplete";
    case RunOutcome::LiveFilesUncertain: return "live-files-uncertain";
    case RunOutcome::FolderLeftAside: return "folder-left-aside";
  }
  return "unknown";
}

}  // namespace updater
