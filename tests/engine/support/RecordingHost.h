#pragma once

// A host for the update engine that records everything the engine shows
// and answers its dialogs as a test scripts them.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "update/UpdateHost.h"

namespace updater::test {

// How the operator leaves a dialog.
enum class Press { Enter, Escape, CloseBox, Yes, No, Ok };

struct ProgressReport {
  ProgressPhase phase;
  std::uint64_t done;
  std::uint64_t total;
};

class LinesPane : public LogPane {
 public:
  void AddLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

class RecordingHost : public UpdateHost {
 public:
  RecordingHost();

  // The presses that answer the next dialogs, in order; Enter once they run
  // out.
  void Answer(std::vector<Press> presses) { presses_.assign(presses.begin(), presses.end()); }

  const ProfileValues& Profile() override { return profile; }
  // Records the line, then hands it to alsoLogTo; the failingLogCall-th
  // call raises LogIoError instead, as a log file that cannot be written.
  void SaveExceptionToLog(const std::string& message) override;
  DialogButton ShowDialog(const DialogRequest& request) override;
  void SetStatusCaption(const std::string& text) override {
    captions.push_back(text);
    timeline.push_back("caption");
  }
  LogPane& ScriptLog() override { return scriptPane; }
  void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) override {
    progress.push_back({phase, done, total});
    if (onProgress) onProgress(progress.back());
  }
  void ReportScriptStatement(const std::string& subject) override { scriptStatements.push_back(subject); }
  void EndProgress(ProgressPhase phase) override {
    endedPhases.push_back(phase);
    timeline.push_back("end of progress");
  }
  void ProcessMessages() override { ++repaints; }

  // Log lines since the index, for checking one stretch of a run.
  std::vector<std::string> LogFrom(std::size_t first) const;
  bool Logged(const std::string& line) const;

  ProfileValues profile;
  std::vector<std::string> log;
  // Where each line goes after the record, such as a real operation log.
  std::function<void(const std::string&)> alsoLogTo;
  int failingLogCall = 0;  // 1 = the first log call; 0: none fails
  std::vector<DialogRequest> dialogs;
  std::vector<std::string> captions;
  LinesPane scriptPane;
  std::vector<ProgressReport> progress;
  // Called after each report is recorded, for a test to act at that moment.
  std::function<void(const ProgressReport&)> onProgress;
  std::vector<std::string> scriptStatements;  // as told, the empty ones included
  std::vector<ProgressPhase> endedPhases;
  // Captions and ends of progress, in the order they came.
  std::vector<std::string> timeline;
  int repaints = 0;

 private:
  std::deque<Press> presses_;
};

}  // namespace updater::test
