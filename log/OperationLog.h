#pragma once

#include <string>
#include <vector>

#include "log/LogPane.h"
#include "platform/Env.h"

namespace updater {

// ddmmyy-hhnnss_Updater.log for the time.
std::string LogFileName(const platform::LocalTime& time);

// The lines of a message: a line ends at CR LF, a lone CR or a lone LF; a
// break at the very end adds no empty line.
std::vector<std::string> SplitLogLines(const std::string& message);

// The operation log: every message goes to the pane (the first line after a
// time stamp, further lines after a TAB) and to a log file of its own for
// this program start, in the Logs folder beside the executable. The file is
// open only while one entry is written, so others can read it meanwhile.
class OperationLog {
 public:
  // Creates the Logs folder when missing and an empty log file named after
  // the current time (emptying one of the same name). Raises LogIoError.
  OperationLog(platform::Env& env, LogPane& pane);

  const std::string& FilePath() const { return path_; }

  // Adds the pane lines, then appends "\r" + stamp + message + "\r\n" to the
  // file in the ANSI code page. Raises LogIoError when the append fails; the
  // pane lines are there by then.
  void SaveExceptionToLog(const std::string& message);

  // Writes what the file holds through to the disk, so that a run ended by
  // a power cut still leaves its log. Raises LogIoError.
  void Flush();

  // The short date, " - ", the long time and ": ", in the regional formats.
  std::string TimeStamp();

 private:
  platform::Env& env_;
  LogPane& pane_;
  std::string path_;
};

}  // namespace updater
