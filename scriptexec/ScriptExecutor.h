#pragma once

// Runs a script over a session the way isql runs it: ";" as terminator,
// AUTODDL on and SQL dialect 3 at the start; the script commands carried out
// here; everything else sent to the server. A script that cannot be read to
// its end (a zero byte, UTF-8, an unclosed comment, literal or block, a last
// statement without terminator) is reported and nothing of it is executed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "scriptexec/Session.h"

namespace scriptexec {

// Where a run reports. Every text is Windows-1251, as the script is.
class ScriptSink {
 public:
  virtual ~ScriptSink() = default;
  // A statement as written and the reason it failed, which ends with the
  // script line where the statement starts.
  virtual void StatementFailed(const std::string& statement, const std::string& message) = 0;
  // A line for the log: a few per thousand statements.
  virtual void Progress(std::int32_t done, const std::string& text) = 0;
  // After every statement; false stops the script there.
  virtual bool Step(std::int32_t number, bool succeeded) = 0;
};

enum class RunEnd {
  kCompleted,  // the script ran to its end; open work was committed
  kStopped,    // the sink stopped it; open work was rolled back
  kRefused,    // nothing was executed
};

struct RunResult {
  RunEnd end = RunEnd::kCompleted;
  std::int32_t failures = 0;
};

// Runs the script and ends the session in every case: committed and closed
// when the script ran to its end, rolled back and closed otherwise. Without
// a session (Connect failed or was not called) the run is refused.
RunResult RunScript(std::unique_ptr<Session> session, std::string_view script, ScriptSink& sink);

}  // namespace scriptexec
