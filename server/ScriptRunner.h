#pragma once

// The script runner: hands an SQL script to the script executor library
// (IBEScript), loaded from the updater's own folder for one run, and turns
// the library's callbacks into lines of the log pane and into one error for
// a failed run.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/MessagePump.h"
#include "log/LogPane.h"
#include "platform/Env.h"

namespace updater {

enum TScriptRunMode {
  srmQuiet = 0,   // failing statements are shown; the run never raises
  srmReport = 1,  // the run stops at a failing statement and raises
};

// Module state, one set for the process: the library's callbacks carry no
// context of their own, so they reach the run through it. Only one run may
// be in progress at a time.
//
// ScriptLog: the log pane of the current run, or none; set at the start of
// every run and kept after it. ScriptErrorText: emptied at the start of
// every run, written by the connect-error and statement-error callbacks.
extern LogPane* ScriptLog;
extern std::string ScriptErrorText;

// Hears of every statement as the executor finishes it: its number in the
// script (from 1) and whether it succeeded. What a progress display needs,
// beside the texts the log pane gets.
class ScriptSteps {
 public:
  virtual ~ScriptSteps() = default;
  virtual void StatementRun(std::int32_t number, bool succeeded) = 0;
  // The server's message for the statement that failed, before its
  // StatementRun; UTF-8.
  virtual void StatementFailed(const std::string& message) { (void)message; }
  // Asked after every statement: false stops the script there, and what
  // it did is rolled back as a failed run's is.
  virtual bool KeepGoing() { return true; }
};

// Whether the statement (in either code page: the call is ASCII) calls the
// package's version gate, the procedure that refuses a database of another
// version.
bool CallsVersionGate(std::string_view statement);

// Whether the statement reads the installed version from ATTRS.VERSIO: how
// a script without the check procedure gates on the version itself.
bool ReadsInstalledVersion(std::string_view statement);

// Runs a script: the text itself (Windows-1251, passed on unchanged) when
// scriptIsText, else the name of a script file. Returns normally when the
// run counts as successful; raises GeneralError with the operator's message
// otherwise. pump lets the window repaint while the callbacks add lines;
// steps, when given, hears of every statement run.
void ExecuteScript(platform::Env& env, MessagePump& pump, bool scriptIsText,
                   const std::string& clientLibrary, const std::string& database,
                   const std::string& userName, const std::string& characterSet,
                   const std::string& password, const std::string& roleName, const std::string& script,
                   LogPane* log, TScriptRunMode mode, ScriptSteps* steps = nullptr);

void ExecuteScriptText(platform::Env& env, MessagePump& pump, const std::string& clientLibrary,
                       const std::string& database, const std::string& userName,
                       const std::string& characterSet, const std::string& password,
                       const std::string& roleName, const std::string& script, LogPane* log,
                       TScriptRunMode mode, ScriptSteps* steps = nullptr);

}  // namespace updater
