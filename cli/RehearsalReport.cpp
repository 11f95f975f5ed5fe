/*
 * Renders one RehearsalResult twice: as a JSON object for the report file and as plain lines for
 * the console. Both ask Made() first, since a rehearsal that was not made has a problem to tell
 * instead of a verdict. The JSON still writes its full set of keys in that case, while the console
 * text stops after the problem.
 */
#include "cli/RehearsalReport.h"

#include "cli/RunReport.h"

namespace updater::cli {
namespace {

// Takes whole milliseconds, which the three decimals of JsonSeconds show without loss: 1500
// becomes 1.500.
std::string Seconds(std::uint64_t milliseconds) {
  return JsonSeconds(std::chrono::milliseconds(milliseconds));
}

std::string Bool(bool value) { return value ? "true" : "false"; }

std::string FailuresJson(const RehearsalResult& result) {
  std::string json = "[";
  for (std::size_t i = 0; i < result.failures.size(); ++i) {
    const RehearsedFailure& failure = result.failures[i];
    json += std::string(i ? ", " : "") + "{\"statement\": " + std::to_string(failure.statement) +
            ", \"line\": " + (failure.line ? std::to_string(failure.line) : std::string("null")) +
            ", \"message\": " + JsonString(failure.message) + "}";
  }
  return json + "]";
}

std::string DowntimeJson(const DowntimeEstimate& e) {
  return "{\"seconds\": " + Seconds(e.TotalMs()) +
         ", \"shutdownWaitSeconds\": " + Seconds(e.shutdownWaitMs) +
         ", \"serviceCycleSeconds\": " + Seconds(e.serviceCycleMs) +
         ", \"serviceCycleSource\": " + JsonString(e.serviceCycleSource) +
         ", \"backupSeconds\": " + Seconds(e.backupMs) + ", \"scriptSeconds\": " + Seconds(e.scriptMs) +
         ", \"clientCopySeconds\": " + Seconds(e.clientCopyMs) +
         ", \"onlineSeconds\": " + Seconds(e.onlineMs) +
         ", \"diskBytesPerSecond\": " + std::to_string(e.diskBytesPerSecond) + "}";
}

}  // namespace

// The inner lines are indented by four spaces because ReportJson places the object under a key
// indented by two. ReportJson also adds the comma and line end after the closing brace.
std::string RehearsalJson(const RehearsalResult& result) {
  std::string json = "{\"made\": " + Bool(result.Made()) + ", \"problem\": " +
                     (result.Made() ? std::string("null") : JsonString(result.problem)) +
                     ", \"stopped\": " + Bool(result.stopped) + ",\n";
  json += "    \"folder\": " + (result.folder.empty() ? std::string("null") : JsonString(result.folder)) +
          ", \"earlierFolderRemoved\": " + Bool(result.earlierFolderRemoved) +
          ", \"folderLeft\": " + Bool(result.folderLeft) +
          ", \"databaseBytes\": " + std::to_string(result.databaseBytes) + ",\n";
  json += "    \"copy\": {\"backupSeconds\": " + Seconds(result.copyBackupMs) +
          ", \"restoreSeconds\": " + Seconds(result.copyRestoreMs) + "},\n";
  // The error is a string even when there is none, then "", unlike the folder and the problem,
  // which become null.
  json += "    \"script\": {\"passed\": " + Bool(result.scriptPassed) +
          ", \"versionGate\": " + JsonString(VersionGateName(result.gate)) +
          ", \"statements\": " + std::to_string(result.statements) +
          ", \"statementsRun\": " + std::to_string(result.statementsRun) +
          ", \"seconds\": " + Seconds(result.scriptMs) + ", \"failures\": " + FailuresJson(result) +
          ", \"error\": " + JsonString(result.scriptError) + "},\n";
  // The estimate is optional: without one the key stays and holds null. The last brace closes the
  // object opened at the top.
  json += "    \"downtime\": " + (result.estimate ? DowntimeJson(*result.estimate) : std::string("null")) +
          "}";
  return json;
}

std::string RehearsalSummary(const RehearsalResult& result) {
  // Returns early because the verdict and the downtime below would mean nothing without a
  // rehearsal.
  if (!result.Made()) return "No rehearsal was made: " + result.problem + "\n";
  std::string text;
  if (result.scriptPassed) {
    text += "The update's script would pass: " + std::to_string(result.statementsRun) + " statements in " +
            DurationText(result.scriptMs) + " on the copy; version gate " + VersionGateName(result.gate) +
            ".\n";
  } else {
    text += "The update's script would fail, and the update roll back; version gate " +
            std::string(VersionGateName(result.gate)) + ".\n";
    for (const RehearsedFailure& failure : result.failures) {
      text += "  statement " + std::to_string(failure.statement) +
              (failure.line ? ", line " + std::to_string(failure.line)
                            : std::string(", the closing commit")) +
              ": " + failure.message + "\n";
    }
  }
  // Depends on the estimate alone, not on the verdict, so a failing script can still be followed
  // by a downtime line.
  if (result.estimate) {
    const DowntimeEstimate& e = *result.estimate;
    text += "Estimated downtime: " + DurationText(e.TotalMs()) + " (shutdown " +
            DurationText(e.shutdownWaitMs) + ", service stop and start " + DurationText(e.serviceCycleMs) +
            ", backup and its check " + DurationText(e.backupMs) + ", script " + DurationText(e.scriptMs) +
            ", client copy " + DurationText(e.clientCopyMs) + ", online " + DurationText(e.onlineMs) +
            ").\n";
  }
  return text;
}

}  // namespace updater::cli
