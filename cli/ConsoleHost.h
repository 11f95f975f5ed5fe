#pragma once
// The engine's host on a console: log lines to standard output and to the
// log file beside the executable, questions answered by the options, on a
// terminal or by refusal, errors to standard error, progress as one line
// on a terminal's standard error.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "cli/ProgressLine.h"
#include "log/ErrorHook.h"
#include "log/OperationLog.h"
#include "update/UpdateHost.h"

namespace updater::cli {

// One logged message and when it was logged.
struct LoggedMessage {
  std::string text;
  std::chrono::system_clock::time_point at;
};

// How the host answers questions.
struct AnswerRules {
  bool yes = false;                  // --yes
  std::optional<UsersAnswer> users;  // --users
  bool askOnTerminal = false;        // standard input is a terminal
};

// Which answer a question gets without asking, and why; nullopt: ask.
// The confirmation (an information question) takes --yes, the warnings
// before the users are cut off take --users; with no terminal the answer
// that refuses.
struct RuledAnswer {
  DialogButton button;
  std::string reason;
};
std::optional<RuledAnswer> AnswerByRule(const DialogRequest& request, const AnswerRules& rules);

// A typed answer: "y"/"yes" and "n"/"no" in either case, an empty line the
// dialog's Enter answer; nullopt for anything else.
std::optional<DialogButton> TypedAnswer(const std::string& line, const DialogRequest& request);

class ConsoleHost : public UpdateHost, public ErrorHookHost {
 public:
  // Creates the log file. Raises LogIoError. showProgress: standard error
  // is a terminal, where the progress line goes.
  ConsoleHost(platform::Env& env, ProfileValues profile, AnswerRules rules, bool showProgress);

  const ProfileValues& Profile() override { return profile_; }
  void SaveExceptionToLog(const std::string& message) override;
  void FlushLog() override;
  DialogButton ShowDialog(const DialogRequest& request) override;
  void SetStatusCaption(const std::string& text) override;
  LogPane& ScriptLog() override { return scriptPane_; }
  void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) override;
  void ReportScriptStatement(const std::string& subject) override { scriptSubject_ = subject; }
  void EndProgress(ProgressPhase phase) override;
  void ProcessMessages() override {}
  std::string HowToGive(ManualCommand command) override {
    return command == ManualCommand::Online ? "velmora-update --online" : "velmora-update --start-service";
  }
  void ShowErrorBox(const std::string& text) override;

  const std::vector<LoggedMessage>& Messages() const { return messages_; }
  const std::string& LogFilePath() const { return log_.FilePath(); }

 private:
  // Lines to standard output, with the progress line out of their way;
  // the runner's texts may hold line breaks of their own.
  class StandardOutputPane : public LogPane {
   public:
    StandardOutputPane(ProgressLine& progress, bool splitsLines)
        : progress_(progress), splitsLines_(splitsLines) {}
    void AddLine(const std::string& text) override;

   private:
    ProgressLine& progress_;
    bool splitsLines_;
  };

  ProfileValues profile_;
  AnswerRules rules_;
  ProgressLine progress_;
  std::string scriptSubject_;
  StandardOutputPane pane_;
  StandardOutputPane scriptPane_;
  OperationLog log_;
  std::vector<LoggedMessage> messages_;
};

// The progress line's text: "backup  45%  483.2 of 1024.0 MB", "backup check
// 12%  245.8 of 2048.0 MB", "script  37%  7800 of 21006 statements  ALTER
// TABLE CLIENTS".
std::string ProgressText(ProgressPhase phase, std::uint64_t done, std::uint64_t total,
                         const std::string& subject);

// A text with CR, CR LF or LF line breaks as lines ended by LF.
std::string ConsoleLines(const std::string& text);

}  // namespace updater::cli
