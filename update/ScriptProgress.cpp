#include "update/ScriptProgress.h"

#include <algorithm>

#include "core/Text.h"
#include "scriptexec/StatementSplitter.h"
#include "server/StatementSubject.h"

namespace updater {

ScriptProgress::ScriptProgress(UpdateHost& host, std::string_view script) : host_(host) {
  // The executor splits the same text the same way, so its statement
  // numbers index these.
  for (const scriptexec::Statement& statement : scriptexec::SplitScript(script).statements) {
    const std::string subject = DdlSubject(statement.text);
    subjects_.push_back(subject.empty() ? subject : Windows1251ToUtf8(subject));
  }
}

void ScriptProgress::Start() {
  host_.ReportProgress(ProgressPhase::Script, 0, Total());
  ShowSubject(0);
}

void ScriptProgress::StatementRun(std::int32_t number, bool succeeded) {
  if (!succeeded) ++failed_;
  // A failure after the last statement (the closing commit) counts as no
  // further statement.
  const std::uint64_t run = number < 0 ? 0 : static_cast<std::uint64_t>(number);
  done_ = std::max(done_, std::min(run, Total()));
  host_.ReportProgress(ProgressPhase::Script, done_, Total());
  ShowSubject(static_cast<std::size_t>(done_));
}

void ScriptProgress::ShowSubject(std::size_t index) {
  const std::string subject = index < subjects_.size() ? subjects_[index] : std::string();
  if (subject == shown_) return;
  shown_ = subject;
  host_.ReportScriptStatement(subject);
}

}  // namespace updater
