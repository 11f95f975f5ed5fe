#pragma once
// The rehearsal of an update while the database stays online and in use:
// the server copies the live database into a folder beside the
// installation, the package's script runs on the copy with the run's own
// executor and connection settings, and the downtime the run would cause
// is estimated from what was measured. Nothing of the installation, the
// service or the live database's mode changes; the copy is dropped and its
// folder removed however the rehearsal ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "server/OnlineCopy.h"
#include "update/DowntimeEstimate.h"
#include "update/uUpdate.h"

namespace updater {

// How the package's version gate fared on the copy.
enum class VersionGate { Passed, Refused, NotReached, NotInScript };

// "passed", "refused", "not reached", "not in the script"
const char* VersionGateName(VersionGate gate);

// A statement that failed on the copy.
struct RehearsedFailure {
  std::uint64_t statement = 0;  // from 1; past the last one: the closing commit
  std::uint32_t line = 0;       // where it starts in the script; 0 for the closing commit
  std::string message;          // the server's, UTF-8
};

struct RehearsalResult {
  // Why the rehearsal could not be made; empty when it was.
  std::string problem;
  bool stopped = false;  // a stop request ended it
  std::string folder;    // where the copy was made
  bool earlierFolderRemoved = false;
  bool folderLeft = false;  // the folder could not be removed at the end
  std::uint64_t databaseBytes = 0;
  std::uint64_t copyBackupMs = 0;
  std::uint64_t copyRestoreMs = 0;
  bool scriptPassed = false;
  VersionGate gate = VersionGate::NotInScript;
  std::uint64_t statements = 0;
  std::uint64_t statementsRun = 0;
  std::uint64_t scriptMs = 0;
  std::vector<RehearsedFailure> failures;
  std::string scriptError;  // the run's message for the failed script
  std::optional<DowntimeEstimate> estimate;
  bool Made() const { return problem.empty(); }
};

// Rehearses the update of the installation. keepGoing is asked between the
// steps and while the server works; false ends the rehearsal as a problem,
// cleaned up. The host gets the log lines, the progress and the script's
// log pane, as in a run.
RehearsalResult RehearseUpdate(platform::Env& env, UpdateEngine& engine, UpdateHost& host,
                               const std::string& programFolderText, const std::string& password,
                               const KeepGoing& keepGoing);

}  // namespace updater
