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
  bool yes = false;                    // --yes
  std::optional<UsersAnswer> users;    // --users
  bool askOnTerminal = false;          // standard input is a terminal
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
  // Creates the log file. Raises LogIoError.
  ConsoleHost(platform::Env& env, ProfileValues profile, AnswerRules rules, bool showProgress);

  const ProfileValues& Profile() override { return profile_; }
  void SetRolledBack(bool rolledBack) override { rolledBack_ = rolledBack; }
  void SaveExceptionToLog(const std::string& message) override;
  DialogButton ShowDialog(const DialogRequest& request) override;
  void SetStatusCaption(const std::string& text) override;
  LogPane& ScriptLog() override { return scriptPane_; }
  void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) override;
  void ProcessMessages() override {}
  std::string HowToGive(ManualCommand command) override {
    return command == ManualCommand::Online ? "velmora-update --online" : "velmora-update --start-service";
  }
  void ShowErrorBox(const std::string& text) override;

  bool RolledBack() const { return rolledBack_; }
  const std::vector<LoggedMessage>& Messages() const { return messages_; }
  // Statements the script runner reported as failed, and as run.
  int FailedStatements() const { return scriptPane_.failed; }
  std::optional<long> StatementsRun() const { return scriptPane_.run; }
  const std::string& LogFilePath() const { return log_.FilePath(); }

 private:
  class StandardOutputPane : public LogPane {
   public:
    void AddLine(const std::string& text) override;
  };
  // Counts what the runner reports and shows its statement count as
  // progress.
  class ScriptPane : public LogPane {
   public:
    explicit ScriptPane(ConsoleHost& host) : host_(host) {}
    void AddLine(const std::string& text) override;
    int failed = 0;
    std::optional<long> run;

   private:
    ConsoleHost& host_;
  };

  void ShowProgressLine(const std::string& text);

  void EndProgressLine();

  ProfileValues profile_;
  AnswerRules rules_;
  bool showProgress_;
  bool progressShown_ = false;
  bool rolledBack_ = false;
  StandardOutputPane pane_;
  ScriptPane scriptPane_;
  OperationLog log_;
  std::vector<LoggedMessage> messages_;
};

// The numbers in a text, in order ("Выполнено операторов: 1000 из 21006"
// gives 1000 and 21006).
std::vector<long> NumbersIn(const std::string& text);

// A text with CR, CR LF or LF line breaks as lines ended by LF.
std::string ConsoleLines(const std::string& text);

}  // namespace updater::cli
