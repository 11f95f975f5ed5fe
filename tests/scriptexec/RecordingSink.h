#pragma once

// A sink that keeps everything a run reports, and stops at the first failing
// statement in report mode as the updater's runner does.

#include <string>
#include <vector>

#include "core/Text.h"
#include "scriptexec/ScriptExecutor.h"

namespace scriptexec::testing {

struct Failure {
  std::string statement;  // UTF-8
  std::string message;    // UTF-8
};

class RecordingSink : public ScriptSink {
 public:
  explicit RecordingSink(bool stopAtFailure) : stopAtFailure_(stopAtFailure) {}

  void StatementFailed(const std::string& statement, const std::string& message) override {
    failures.push_back({updater::Windows1251ToUtf8(statement), updater::Windows1251ToUtf8(message)});
  }
  void Progress(std::int32_t, const std::string& text) override {
    progress.push_back(updater::Windows1251ToUtf8(text));
  }
  bool Step(std::int32_t number, bool succeeded) override {
    steps.push_back(succeeded ? number : -number);
    return succeeded || !stopAtFailure_;
  }

  std::vector<Failure> failures;
  std::vector<std::string> progress;
  std::vector<int> steps;  // statement numbers, negative for failures

 private:
  bool stopAtFailure_;
};

}  // namespace scriptexec::testing
