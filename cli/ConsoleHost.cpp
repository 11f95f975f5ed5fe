#include "cli/ConsoleHost.h"

#include <algorithm>

#include "cli/Console.h"

namespace updater::cli {

namespace {

// The runner's marker before a failed statement's error, and its lines
// that count statements.
constexpr const char* kErrorMarker = "-------   ERROR   --------";
constexpr const char* kStatementsDone = "Выполнено операторов: ";       // N из M
constexpr const char* kScriptDone = "Скрипт выполнен: операторов ";    // N, с ошибками K
constexpr const char* kScriptStopped = "Выполнение скрипта остановлено после оператора ";  // N из M

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool Offers(const DialogRequest& request, DialogButton button) {
  return std::find(request.buttons.begin(), request.buttons.end(), button) != request.buttons.end();
}

bool IsQuestion(const DialogRequest& request) {
  return Offers(request, DialogButton::Yes) && Offers(request, DialogButton::No);
}

std::string Lower(std::string text) {
  for (char& c : text) {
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

std::vector<long> NumbersIn(const std::string& text) {
  std::vector<long> numbers;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] < '0' || text[at] > '9') {
      ++at;
      continue;
    }
    long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      number = number * 10 + (text[at] - '0');
    }
    numbers.push_back(number);
  }
  return numbers;
}

std::string ConsoleLines(const std::string& text) {
  std::string out;
  for (const std::string& line : SplitLogLines(text)) out += line + "\n";
  return out;
}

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

std::optional<DialogButton> TypedAnswer(const std::string& line, const DialogRequest& request) {
  const std::string answer = Lower(line);
  if (answer.empty()) return request.enterAnswer;
  if (answer == "y" || answer == "yes") return DialogButton::Yes;
  if (answer == "n" || answer == "no") return DialogButton::No;
  return std::nullopt;
}

ConsoleHost::ConsoleHost(platform::Env& env, ProfileValues profile, AnswerRules rules,
                         bool showProgress)
    : profile_(std::move(profile)),
      rules_(rules),
      showProgress_(showProgress),
      scriptPane_(*this),
      log_(env, pane_) {}

void ConsoleHost::StandardOutputPane::AddLine(const std::string& text) {
  WriteToConsole(ConsoleStream::Output, text + "\n");
}

void ConsoleHost::ScriptPane::AddLine(const std::string& text) {
  if (text == kErrorMarker) ++failed;
  const std::vector<long> numbers = NumbersIn(text);
  if ((StartsWith(text, kScriptDone) || StartsWith(text, kScriptStopped)) && !numbers.empty()) {
    run = numbers.front();
  }
  host_.EndProgressLine();
  WriteToConsole(ConsoleStream::Output, ConsoleLines(text));
  if (StartsWith(text, kStatementsDone) && numbers.size() == 2 && numbers[1] > 0) {
    run = numbers[0];
    host_.ShowProgressLine("script " + std::to_string(numbers[0] * 100 / numbers[1]) + "% " +
                           std::to_string(numbers[0]) + " of " + std::to_string(numbers[1]) +
                           " statements");
  }
}

void ConsoleHost::SaveExceptionToLog(const std::string& message) {
  EndProgressLine();
  messages_.push_back({message, std::chrono::system_clock::now()});
  log_.SaveExceptionToLog(message);
}

DialogButton ConsoleHost::ShowDialog(const DialogRequest& request) {
  EndProgressLine();
  const ConsoleStream stream =
      request.kind == DialogKind::Error ? ConsoleStream::Error : ConsoleStream::Output;
  WriteToConsole(stream, ConsoleLines(request.text));
  if (!IsQuestion(request)) return DialogButton::Ok;
  if (const std::optional<RuledAnswer> ruled = AnswerByRule(request, rules_)) {
    WriteToConsole(ConsoleStream::Output,
                   std::string("-> ") + ButtonName(ruled->button) + " (" + ruled->reason + ")\n");
    return ruled->button;
  }
  for (;;) {
    WriteToConsole(ConsoleStream::Output, std::string("[y/n, Enter: ") +
                                              ButtonName(request.enterAnswer) + "] ");
    const std::optional<std::string> line = ReadConsoleLine();
    // The end of the input leaves the question as Esc does.
    if (!line) return request.escapeAnswer;
    if (const std::optional<DialogButton> answer = TypedAnswer(*line, request)) return *answer;
  }
}

void ConsoleHost::SetStatusCaption(const std::string& text) {
  EndProgressLine();
  WriteToConsole(ConsoleStream::Output, ConsoleLines(text));
}

void ConsoleHost::ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) {
  const char* name = phase == ProgressPhase::Backup ? "backup" : "restore";
  const std::uint64_t percent = total == 0 ? 100 : done * 100 / total;
  ShowProgressLine(std::string(name) + " " + std::to_string(percent) + "% " +
                   std::to_string(done) + " of " + std::to_string(total) + " bytes");
}

void ConsoleHost::ShowProgressLine(const std::string& text) {
  if (!showProgress_) return;
  // Back to the line's start, the text, the rest of the line cleared.
  WriteToConsole(ConsoleStream::Error, "\r" + text + "\x1b[K");
  progressShown_ = true;
}

void ConsoleHost::ShowErrorBox(const std::string& text) {
  EndProgressLine();
  WriteToConsole(ConsoleStream::Error, ConsoleLines(text));
}

void ConsoleHost::EndProgressLine() {
  if (!progressShown_) return;
  WriteToConsole(ConsoleStream::Error, "\n");
  progressShown_ = false;
}

}  // namespace updater::cli
