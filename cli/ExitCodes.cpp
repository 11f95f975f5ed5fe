#include "cli/ExitCodes.h"

namespace updater::cli {

ExitCode UpdateExitCode(RunOutcome outcome) {
  // An installation that someone must look at says so whatever else
  // happened, also after an update that is installed.
  if (NeedsAdministrator(outcome)) return kExitNeedsAdmin;
  switch (outcome) {
    case RunOutcome::Updated: return kExitDone;
    case RunOutcome::Refused: return kExitRefused;
    case RunOutcome::RolledBack: return kExitRolledBack;
    default: break;
  }
  return kExitNothingChanged;
}

ExitCode RehearsalExitCode(bool made, bool scriptPassed) {
  if (!made) return kExitNeedsAdmin;
  return scriptPassed ? kExitDone : kExitNothingChanged;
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
