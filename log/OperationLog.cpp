#include "log/OperationLog.h"

#include "core/Path.h"
#include "core/Text.h"
#include "log/LogIoError.h"
#include "platform/TimeText.h"
#include "sys/FailureReason.h"

namespace updater {

std::string LogFileName(const platform::LocalTime& time) {
  return platform::TimeText(time, "ddmmyy-hhnnss") + "_Updater.log";
}

std::vector<std::string> SplitLogLines(const std::string& message) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < message.size(); ++at) {
    const char c = message[at];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && at + 1 < message.size() && message[at + 1] == '\n') ++at;
    } else {
      line += c;
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

OperationLog::OperationLog(platform::Env& env, LogPane& pane) : env_(env), pane_(pane) {
  // Joined to nothing, "Logs" would land at the root of the file system.
  const std::string programFolder = env_.folders.ExecutableFolder();
  if (programFolder.empty()) {
    throw LogIoError("Не удалось определить папку программы для журнала!");
  }
  const std::string folder = JoinPath(programFolder, "Logs");
  if (!env_.files.FolderExists(folder) && !env_.files.CreateFolderTree(folder)) {
    throw LogIoError("Не удалось создать папку журнала \"" + folder + "\"!");
  }
  path_ = JoinPath(folder, LogFileName(env_.clock.Now()));
  if (!env_.files.WriteFile(path_, std::string())) {
    // The reason tells a link another user planted on the way from a
    // full disk.
    throw LogIoError(
        WithReason("Не удалось создать файл журнала \"" + path_ + "\"!", env_.files.LastError()));
  }
}

std::string OperationLog::TimeStamp() {
  const platform::LocalTime now = env_.clock.Now();
  return env_.clock.FormatShortDate(now) + " - " + env_.clock.FormatLongTime(now) + ": ";
}

void OperationLog::SaveExceptionToLog(const std::string& message) {
  const std::string stamp = TimeStamp();
  const std::vector<std::string> lines = SplitLogLines(message);
  pane_.AddLine(stamp + lines.front());
  for (std::size_t i = 1; i < lines.size(); ++i) pane_.AddLine("\t" + lines[i]);

  // Appending fails for a log file that has disappeared: it is not started
  // anew behind the operator's back.
  const std::string entry = "\r" + stamp + message + "\r\n";
  if (!env_.files.AppendFile(path_, ToAnsiCodePage(entry))) {
    throw LogIoError("Не удалось записать в файл журнала \"" + path_ + "\"!");
  }
}

void OperationLog::Flush() {
  if (!env_.files.FlushFile(path_)) {
    throw LogIoError("Не удалось записать на диск файл журнала \"" + path_ + "\"!");
  }
}

}  // namespace updater
