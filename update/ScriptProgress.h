#pragma once

// How far the update script has come, told to the engine's host as the
// executor finishes each statement: statements run of all (known before
// the first one runs) and the DDL statement that runs now.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/ScriptRunner.h"
#include "update/UpdateHost.h"

namespace updater {

class ScriptProgress : public ScriptSteps {
 public:
  // script: the text the executor gets, in its own code page.
  ScriptProgress(UpdateHost& host, std::string_view script);

  // 0 of all, and what the first statement does.
  void Start();
  void StatementRun(std::int32_t number, bool succeeded) override;

  std::uint64_t Total() const { return subjects_.size(); }
  std::uint64_t Done() const { return done_; }
  int Failed() const { return failed_; }

 private:
  // Tells the subject of the statement at index when it differs from the
  // one shown.
  void ShowSubject(std::size_t index);

  UpdateHost& host_;
  std::vector<std::string> subjects_;  // per statement, UTF-8; empty when not DDL
  std::uint64_t done_ = 0;
  int failed_ = 0;
  std::string shown_;
};

}  // namespace updater
