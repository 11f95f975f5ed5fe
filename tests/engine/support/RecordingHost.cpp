/*
 * Fills in a fixed client profile, keeps a log that can fail at a chosen call and answers dialogs
 * from a queue of presses. Log lines and dialog requests are stored before they are acted on, so a
 * test also sees the one that led to a failure.
 */
#include "tests/engine/support/RecordingHost.h"

#include <algorithm>

#include "log/LogIoError.h"
#include "tests/engine/support/SimFirebird.h"

namespace updater::test {

RecordingHost::RecordingHost() {
  profile.ClientLibrary = kSimClientLibrary;
  profile.DatabaseFile = "Velmora.fdb";
  profile.ClientExe = "Velmora.exe";
  profile.ServerPrefix = "localhost/3051:";
  profile.FreeSpaceFactor = 2;
  profile.ProjectCode = "Velmora";
}

void RecordingHost::SaveExceptionToLog(const std::string& message) {
  log.push_back(message);
  // The line is already in log, so the size numbers this call from 1: a failing line stays
  // recorded but does not reach alsoLogTo. The default 0 matches no call.
  if (static_cast<int>(log.size()) == failingLogCall)
    throw LogIoError("Не удалось записать в файл журнала!");
  if (alsoLogTo) alsoLogTo(message);
}

DialogButton RecordingHost::ShowDialog(const DialogRequest& request) {
  dialogs.push_back(request);
  const Press press = presses_.empty() ? Press::Enter : presses_.front();
  if (!presses_.empty()) presses_.pop_front();
  switch (press) {
    case Press::Enter: return request.enterAnswer;
    case Press::Escape: return request.escapeAnswer;
    case Press::CloseBox: return request.closeAnswer;
    case Press::Yes: return DialogButton::Yes;
    case Press::No: return DialogButton::No;
    case Press::Ok: return DialogButton::Ok;
  }
  return request.enterAnswer;
}

std::vector<std::string> RecordingHost::LogFrom(std::size_t first) const {
  // An index past the end is cut to the log's size and gives an empty list.
  return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(std::min(first, log.size())),
                                  log.end());
}

bool RecordingHost::Logged(const std::string& line) const {
  return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace updater::test
