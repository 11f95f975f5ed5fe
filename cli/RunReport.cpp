/*
 * Builds the report text by hand, one key after the other, from a RunReport that the caller has
 * filled completely. Small helpers turn times, strings and lists into JSON values, and the
 * rehearsal object comes from RehearsalJson, which in turn uses the number and string helpers
 * here. Strings that come from outside have to pass through JsonString, or a quote or line break
 * in them would break the document.
 */
#include "cli/RunReport.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "cli/RehearsalReport.h"

namespace updater::cli {

namespace {

std::string Seconds(std::chrono::system_clock::duration duration) { return JsonSeconds(duration); }

std::string Bool(bool value) { return value ? "true" : "false"; }

// A phase reads like {"name": "backup", "seconds": 12.500, "bytes": 4096}; the script phase counts
// "statements" instead. The name falls back to "script" for anything but Backup and Restore, so a
// new phase needs its own case here.
std::string PhaseJson(const PhaseTiming& phase) {
  const char* name = phase.phase == ProgressPhase::Backup    ? "backup"
                     : phase.phase == ProgressPhase::Restore ? "restore"
                                                             : "script";
  const char* unit = phase.phase == ProgressPhase::Script ? "statements" : "bytes";
  return std::string("{\"name\": \"") + name +
         "\", \"seconds\": " + Seconds(std::chrono::milliseconds(phase.milliseconds)) + ", \"" + unit +
         "\": " + std::to_string(phase.amount) + "}";
}

// The first line of a log entry names its step.
std::string StepName(const std::string& message) {
  // A message of one line has no line end to find and is used whole.
  return message.substr(0, message.find_first_of("\r\n"));
}

}  // namespace

std::string JsonSeconds(std::chrono::system_clock::duration duration) {
  char text[32];
  // std::to_chars ignores the locale, whereas printf would write a decimal comma under some. It
  // adds no terminating null, so the string's length comes from written.ptr.
  const auto written = std::to_chars(text, text + sizeof text,
                                     std::chrono::duration<double>(duration).count(),
                                     std::chars_format::fixed, 3);
  return std::string(text, written.ptr);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // Works byte by byte. The bytes of a multi-byte UTF-8 character are all 0x80 or higher, so they
  // reach the last branch and are copied unchanged.
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // The two platform calls take their arguments in opposite order. Both give UTC, which the "Z" in
  // the format promises.
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &seconds);
#else
  gmtime_r(&seconds, &parts);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

namespace {

// null where the users were not read; each attachment's user and host,
// the host null where the server gave none.
std::string AttachedUsersJson(const std::optional<std::vector<AttachedUser>>& users) {
  if (!users) return "null";
  // A list that was read but is empty gives "[]", which a reader can tell from the null above.
  std::string json = "[";
  for (std::size_t i = 0; i < users->size(); ++i) {
    const AttachedUser& user = (*users)[i];
    json += std::string(i ? ", " : "") + "{\"user\": " + JsonString(user.userName) +
            ", \"address\": " + (user.address.empty() ? std::string("null") : JsonString(user.address)) +
            "}";
  }
  return json + "]";
}

}  // namespace

std::string ReportJson(const RunReport& report) {
  std::string json = "{\n";
  json += "  \"command\": " + JsonString(report.command) + ",\n";
  json += "  \"outcome\": " + JsonString(report.outcome) + ",\n";
  // An absent result, server mode or rehearsal leaves its key out altogether, while an absent
  // backup folder or user list is written as null. Readers of the report have to expect both.
  if (report.result) json += "  \"result\": " + JsonString(*report.result) + ",\n";
  json += "  \"exitCode\": " + std::to_string(report.exitCode) + ",\n";
  json += "  \"programFolder\": " + JsonString(report.programFolder) + ",\n";
  json += "  \"parts\": {\"client\": " + Bool(report.clientPartFound) +
          ", \"server\": " + Bool(report.serverPartFound) + "},\n";
  json += "  \"serverKind\": " + JsonString(report.serverKind) + ",\n";
  if (report.serverMode) {
    json += "  \"serverMode\": {\"mode\": " +
            (report.serverMode->mode.empty() ? std::string("null") : JsonString(report.serverMode->mode)) +
            ", \"source\": " + JsonString(report.serverMode->source) + "},\n";
  }
  json += "  \"attachedUsers\": " + AttachedUsersJson(report.attachedUsers) + ",\n";
  json += "  \"started\": " + JsonString(JsonTime(report.started)) + ",\n";
  json += "  \"ended\": " + JsonString(JsonTime(report.ended)) + ",\n";
  json += "  \"seconds\": " + Seconds(report.ended - report.started) + ",\n";
  json += "  \"steps\": [";
  for (std::size_t i = 0; i < report.steps.size(); ++i) {
    // A step lasts until the next one starts, and the last until the run ended. Steps at 0 s and 4
    // s in a run ending at 10 s give 4.000 and 6.000. Time before the first step belongs to no
    // step.
    const auto until = i + 1 < report.steps.size() ? report.steps[i + 1].at : report.ended;
    json += std::string(i ? "," : "") + "\n    {\"step\": " + JsonString(StepName(report.steps[i].text)) +
            ", \"seconds\": " + Seconds(until - report.steps[i].at) + "}";
  }
  // An empty list closes on the same line as "[]"; otherwise the bracket gets a line of its own.
  json += report.steps.empty() ? "],\n" : "\n  ],\n";
  json += "  \"backupFolder\": " +
          (report.backupFolder ? JsonString(*report.backupFolder) : std::string("null")) + ",\n";
  json += "  \"logComplete\": " + Bool(report.logComplete) + ",\n";
  json += "  \"script\": {\"statements\": " +
          (report.scriptStatements ? std::to_string(*report.scriptStatements) : std::string("null")) +
          ", \"run\": " + Bool(report.scriptRun) + ", \"statementsRun\": " +
          (report.statementsRun ? std::to_string(*report.statementsRun) : std::string("null")) +
          ", \"failedStatements\": " + std::to_string(report.failedStatements) + "},\n";
  json += "  \"phases\": [";
  for (std::size_t i = 0; i < report.phases.size(); ++i) {
    json += std::string(i ? "," : "") + "\n    " + PhaseJson(report.phases[i]);
  }
  json += report.phases.empty() ? "],\n" : "\n  ],\n";
  if (report.rehearsal) json += "  \"rehearsal\": " + RehearsalJson(*report.rehearsal) + ",\n";
  json += "  \"messages\": [";
  for (std::size_t i = 0; i < report.messages.size(); ++i) {
    json += std::string(i ? "," : "") + "\n    " + JsonString(report.messages[i]);
  }
  json += report.messages.empty() ? "],\n" : "\n  ],\n";
  // The last key, and so the one without a comma; new keys go above it.
  json += "  \"error\": " + JsonString(report.error) + "\n}\n";
  return json;
}

}  // namespace updater::cli
