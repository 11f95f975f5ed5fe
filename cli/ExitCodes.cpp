#include "cli/ExitCodes.h"

namespace updater::cli {

ExitCode UpdateExitCode(RunEnd end, const RunRecord& record) {
  // A database left in shutdown needs a hand whatever else happened, also
  // after an update that is installed.
  if (record.onlineFailed) return kExitNeedsAdmin;
  switch (end) {
    case RunEnd::Returned: return kExitDone;
    case RunEnd::Aborted: return kExitRefused;
    case RunEnd::Failed: break;
  }
  if (record.rolledBack) return record.restoreComplete ? kExitRolledBack : kExitNeedsAdmin;
  // Live files changed with no rollback begun: nothing tells that they are
  // as they were.
  if (record.liveFilesChanged) return kExitNeedsAdmin;
  return kExitNothingChanged;
}

ExitCode CommandExitCode(RunEnd end) {
  switch (end) {
    case RunEnd::Returned: return kExitDone;
    case RunEnd::Aborted: return kExitRefused;
    case RunEnd::Failed: break;
  }
  return kExitNothingChanged;
}

}  // namespace updater::cli
