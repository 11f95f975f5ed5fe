/*
 * Turns the engine's dialogs, log lines and progress reports into console text, and its questions
 * into button answers. A question passes through ShowDialog to AnswerByRule, and only when no rule
 * decides does a prompt loop hand typed lines to TypedAnswer. Log lines, dialogs, captions and
 * errors share one progress line with ReportProgress, so their methods hide it before they write;
 * otherwise their text would run into it.
 */
#include "cli/ConsoleHost.h"

#include <algorithm>
#include <cstdio>

#include "cli/Console.h"

namespace updater::cli {

namespace {

bool Offers(const DialogRequest& request, DialogButton button) {
  return std::find(request.buttons.begin(), request.buttons.end(), button) != request.buttons.end();
}

bool IsQuestion(const DialogRequest& request) {
  // Both buttons must be offered; a dialog with only one of them counts as a notice and gets Ok.
  return Offers(request, DialogButton::Yes) && Offers(request, DialogButton::No);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters pass through intact.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

const char* ButtonName(DialogButton button) {
  switch (button) {
    case DialogButton::Ok: return "OK";
    case DialogButton::Yes: return "Yes";
    case DialogButton::No: return "No";
  }
  return "";
}

}  // namespace

std::string ConsoleLines(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitLogLines(text)) out += line + "\n";
  return out;
}

// Options come before the terminal: "--users stop" refuses a warning even when an operator could
// be asked. Neither option answers the other's question, so with --yes alone and no terminal a
// warning still gets No.
std::optional<RuledAnswer> AnswerByRule(const DialogRequest& request, const AnswerRules& rules) {
  if (!IsQuestion(request)) return RuledAnswer{DialogButton::Ok, ""};
  // The confirmation is the one information question; the warnings about
  // the attached users and the server stop are the others.
  const bool confirmation = request.kind == DialogKind::Information;
  if (confirmation && rules.yes) return RuledAnswer{DialogButton::Yes, "--yes"};
  if (!confirmation && rules.users) {
    return *rules.users == UsersAnswer::Proceed ? RuledAnswer{DialogButton::Yes, "--users proceed"}
                                                : RuledAnswer{DialogButton::No, "--users stop"};
  }
  if (rules.askOnTerminal) return std::nullopt;
  return RuledAnswer{DialogButton::No, "no terminal to ask, so the answer that refuses"};
}

// The whole line must match, since blanks aren't trimmed: "YES" is Yes, but " y" gives nullopt and
// ShowDialog prompts again.
std::optional<DialogButton> TypedAnswer(const std::string& line, const DialogRequest& request) {
  const std::string answer = Lower(line);
  if (answer.empty()) return request.enterAnswer;
  if (answer == "y" || answer == "yes") return DialogButton::Yes;
  if (answer == "n" || answer == "no") return DialogButton::No;
  return std::nullopt;
}

// Members are built in their declaration order, which must keep progress_ ahead of the panes that
// hold a reference to it, and pane_ ahead of log_, which receives it.
ConsoleHost::ConsoleHost(platform::Env& env, ProfileValues profile, AnswerRules rules, bool showProgress)
    : profile_(std::move(profile)),
      rules_(rules),
      progress_(showProgress, env.clock,
                [](const std::string& text) { WriteToConsole(ConsoleStream::Error, text); }),
      pane_(progress_, false),
      scriptPane_(progress_, true),
      log_(env, pane_) {}

void ConsoleHost::StandardOutputPane::AddLine(const std::string& text) {
  progress_.Hide();
  WriteToConsole(ConsoleStream::Output, splitsLines_ ? ConsoleLines(text) : text + "\n");
}

void ConsoleHost::SaveExceptionToLog(const std::string& message) {
  progress_.Hide();
  // Recorded before the log is written, so Messages() has the entry even if the log call throws.
  messages_.push_back({message, std::chrono::system_clock::now()});
  log_.SaveExceptionToLog(message);
}

void ConsoleHost::FlushLog() { log_.Flush(); }

DialogButton ConsoleHost::ShowDialog(const DialogRequest& request) {
  progress_.Hide();
  const ConsoleStream stream = request.kind == DialogKind::Error ? ConsoleStream::Error
                                                                 : ConsoleStream::Output;
  // Written before any answer is chosen, so an unattended run's output shows the question above
  // its "-> No (--users stop)" line.
  WriteToConsole(stream, ConsoleLines(request.text));
  if (!IsQuestion(request)) return DialogButton::Ok;
  if (const std::optional<RuledAnswer> ruled = AnswerByRule(request, rules_)) {
    WriteToConsole(ConsoleStream::Output,
                   std::string("-> ") + ButtonName(ruled->button) + " (" + ruled->reason + ")\n");
    return ruled->button;
  }
  // Only the prompt repeats after an unrecognised answer, not the dialog's text.
  for (;;) {
    WriteToConsole(ConsoleStream::Output,
                   std::string("[y/n, Enter: ") + ButtonName(request.enterAnswer) + "] ");
    const std::optional<std::string> line = ReadConsoleLine();
    // The end of the input leaves the question as Esc does.
    if (!line) return request.escapeAnswer;
    if (const std::optional<DialogButton> answer = TypedAnswer(*line, request)) return *answer;
  }
}

void ConsoleHost::SetStatusCaption(const std::string& text) {
  progress_.Hide();
  WriteToConsole(ConsoleStream::Output, ConsoleLines(text));
}

std::string ProgressText(ProgressPhase phase, std::uint64_t done, std::uint64_t total,
                         const std::string& subject) {
  // A zero total counts as complete, which also avoids dividing by zero. The division truncates:
  // 7800 of 21006 gives 780000 / 21006 = 37, and 100 appears only once done reaches total.
  const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
  char text[96];
  if (phase == ProgressPhase::Script) {
    std::snprintf(text, sizeof text, "script %3llu%%  %llu of %llu statements",
                  static_cast<unsigned long long>(percent), static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
    // The subject has no length limit, so it is appended to a string rather than formatted into
    // the fixed buffer, which holds the counts even at 20 digits each.
    return subject.empty() ? text : std::string(text) + "  " + subject;
  }
  constexpr double kMegabyte = 1024.0 * 1024.0;
  std::snprintf(text, sizeof text, "%s %3llu%%  %.1f of %.1f MB",
                phase == ProgressPhase::Backup        ? "backup"
                : phase == ProgressPhase::BackupCheck ? "backup check"
                                                      : "restore",
                static_cast<unsigned long long>(percent), static_cast<double>(done) / kMegabyte,
                static_cast<double>(total) / kMegabyte);
  return text;
}

void ConsoleHost::ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) {
  progress_.Show(
      ProgressText(phase, done, total, phase == ProgressPhase::Script ? scriptSubject_ : std::string()));
}

void ConsoleHost::EndProgress(ProgressPhase phase) {
  // Without this, the next script's first report could show the previous script's last statement.
  if (phase == ProgressPhase::Script) scriptSubject_.clear();
  progress_.End();
}

void ConsoleHost::ShowErrorBox(const std::string& text) {
  progress_.Hide();
  WriteToConsole(ConsoleStream::Error, ConsoleLines(text));
}

}  // namespace updater::cli
