#pragma once
// The JSON summary that --report FILE writes: what a deployment tool
// collects from many installations. It never holds the password.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/ConsoleHost.h"
#include "update/Rehearsal.h"
#include "update/uUpdate.h"

namespace updater::cli {

struct RunReport {
  std::string command;  // "update", "check", "online", ...
  std::string outcome;  // the texts deployment tools read; kept as they are
  // An update run's typed outcome (OutcomeName): what the window's caption
  // shows too. None for the other commands and for an update refused
  // because an earlier run died.
  std::optional<std::string> result;
  int exitCode = 0;
  std::string programFolder;
  bool clientPartFound = false;
  bool serverPartFound = false;
  std::string serverKind;
  // "--check" only: the mode the server runs in and where that was found.
  std::optional<ServerModeFinding> serverMode;
  // The other attachments, where the users check read them.
  std::optional<std::vector<AttachedUser>> attachedUsers;
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  std::vector<LoggedMessage> steps;  // each log entry starts a step that lasts until the next
  std::optional<std::string> backupFolder;
  bool logComplete = true;              // every log line reached the log file
  std::optional<int> scriptStatements;  // in the package's script
  bool scriptRun = false;
  std::optional<long> statementsRun;
  int failedStatements = 0;
  std::vector<PhaseTiming> phases;           // the long steps: backup, script, restore
  std::optional<RehearsalResult> rehearsal;  // "--rehearse" only
  std::vector<std::string> messages;         // log entries, findings and the error, in order
  std::string error;
};

// Seconds as a JSON number with three decimals, the same in every locale.
std::string JsonSeconds(std::chrono::system_clock::duration duration);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);

// "2026-12-15T13:23:34Z"
std::string JsonTime(std::chrono::system_clock::time_point time);

std::string ReportJson(const RunReport& report);

}  // namespace updater::cli
