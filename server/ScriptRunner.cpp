/*
 * Runs an SQL script through the script executor library, loaded from the program's folder for the
 * length of one call. ExecuteScript checks its input, finds the library's functions, connects, and
 * hands over the script with a set of callbacks. The callbacks get no context argument, so the
 * log, the pump, the listener and the error text are shared through globals, and runs must not
 * overlap. An error reaches ExecuteScript as text left in ScriptErrorText, which the report mode
 * turns into an exception.
 */
#include "server/ScriptRunner.h"

#include <algorithm>
#include <type_traits>

#include "core/Errors.h"
#include "core/Path.h"
#include "core/SecretText.h"
#include "core/Text.h"
#include "scriptexec/ConnectString.h"
#include "fbclient/ClientText.h"
#include "scriptexec/ScriptExecApi.h"
#include "server/uDBConnection.h"

namespace updater {

LogPane* ScriptLog = nullptr;
// Empty means no error so far in the current run. After a run that does not raise, the caller can
// still read the last failure here.
std::string ScriptErrorText;

namespace {

// The window's pump and the step listener of the current run, for the
// callbacks.
MessagePump* ScriptPump = nullptr;
ScriptSteps* ScriptStepsTo = nullptr;

const std::string kLibraryName = scriptexec::kLibraryFileName;
// In small letters, because it is searched for in lowered text.
const std::string kVersionCheckCall = "execute procedure check_versio(";
const std::string kVersionHint =
    "\rВероятно, имеет место несоответствие между версией обновления и версией обновляемой "
    "базы данных!\r\r";

// The cast matters where char is signed: the bytes of UTF-8 letters would be negative and pass for
// blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string Trimmed(const std::string& text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsTrimmed);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsTrimmed).base();
  // For a text of blanks alone first is the end and last the beginning, so the test also keeps the
  // range valid.
  return first < last ? std::string(first, last) : std::string();
}

// Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A text from the library: Windows-1251 to the program's UTF-8, its line
// breaks to the system's single CR.
std::string FromLibrary(const char* text) {
  std::string utf8 = Windows1251ToUtf8(text ? text : "");
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Drops the CR of a CR LF pair, and the LF then becomes the CR: "a\r\nb" gives "a\rb", as does
    // "a\nb".
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    out += utf8[i] == '\n' ? '\r' : utf8[i];
  }
  return out;
}

void AddToLog(const std::string& line) {
  if (ScriptLog) ScriptLog->AddLine(line);
}

// Lets the window show new log lines while the script holds the thread; without a log there is
// nothing to show.
void LetWindowRepaint() {
  if (ScriptLog && ScriptPump) ScriptPump->ProcessMessages();
}

std::int32_t SCRIPTEXEC_CALL OnConnectError(const char* message) {
  ScriptErrorText = FromLibrary(message);
  return 0;
}

std::int32_t SCRIPTEXEC_CALL OnStatementError(const char* statementText, const char* message) {
  const std::string statement = FromLibrary(statementText);
  const std::string error = FromLibrary(message);
  if (ScriptLog) {
    AddToLog("------- STATEMENT --------");
    AddToLog(statement);
    AddToLog("-------   ERROR   --------");
    AddToLog(error);
    LetWindowRepaint();
  }
  // Overwrites the earlier text, so after several failures the last one remains.
  ScriptErrorText = "-------   ERROR   --------\r" + error + "\r\r------- STATEMENT --------\r" + statement;
  // The listener gets the bare error, without the statement and the version hint.
  if (ScriptStepsTo) ScriptStepsTo->StatementFailed(error);
  if (CallsVersionGate(statement)) ScriptErrorText = kVersionHint + ScriptErrorText;
  return 0;
}

std::int32_t SCRIPTEXEC_CALL OnScriptText(std::int32_t, const char* text) {
  if (ScriptLog) {
    AddToLog(FromLibrary(text));
    LetWindowRepaint();
  }
  return 0;
}

std::int32_t SCRIPTEXEC_CALL OnScriptTextQuiet(std::int32_t, const char*) { return 0; }

// Tells the listener; false when it asks to stop.
bool TellStep(std::int32_t statement, std::int32_t succeeded) {
  // With no listener nobody can ask for a stop.
  if (!ScriptStepsTo) return true;
  ScriptStepsTo->StatementRun(statement, succeeded == 1);
  return ScriptStepsTo->KeepGoing();
}

std::int32_t SCRIPTEXEC_CALL OnScriptStep(std::int32_t statement, std::int32_t succeeded) {
  const bool keepGoing = TellStep(statement, succeeded);
  // 0 goes on and 1 stops: here a failed statement ends the run even if the listener would go on.
  return succeeded == 1 && keepGoing ? 0 : 1;
}

std::int32_t SCRIPTEXEC_CALL OnScriptStepQuiet(std::int32_t statement, std::int32_t succeeded) {
  // A failed statement alone does not stop this run; only the listener can.
  return TellStep(statement, succeeded) ? 0 : 1;
}

}  // namespace

bool CallsVersionGate(std::string_view statement) {
  // Found anywhere in the statement and in any letter case, but with exactly one space between the
  // words and none before the bracket.
  return Lower(std::string(statement)).find(kVersionCheckCall) != std::string::npos;
}

bool ReadsInstalledVersion(std::string_view statement) {
  const std::string lower = Lower(std::string(statement));
  // Both pieces may stand anywhere and in any order, also as parts of longer words.
  return lower.find("attrs") != std::string::npos && lower.find("versio") != std::string::npos;
}

namespace {

using ConnectFunction = decltype(&::Connect);
using ExecScriptFunction = decltype(&::ExecScriptText);
// ExecuteScript calls either export through this one pointer type, so their signatures must stay
// the same.
static_assert(std::is_same_v<ExecScriptFunction, decltype(&::ExecScriptFile)>);

// The library for one run, released on every way out.
class LoadedLibrary {
 public:
  // An empty path loads nothing.
  LoadedLibrary(platform::DynamicLibraries& libraries, const std::string& path)
      : libraries_(libraries), handle_(path.empty() ? platform::kNoHandle : libraries.Load(path)) {}
  ~LoadedLibrary() {
    if (handle_ != platform::kNoHandle) libraries_.Unload(handle_);
  }
  // A copy would unload the same handle a second time.
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Loaded() const { return handle_ != platform::kNoHandle; }

  // Conversion of the loader's void* to a function pointer is supported on
  // every platform the updater runs on.
  template <typename Function>
  Function Find(const std::string& name) {
    // The pointer is good only while this object lives, since the destructor unloads the library.
    Function function = reinterpret_cast<Function>(libraries_.Symbol(handle_, name));
    if (!function) {
      throw GeneralError("В библиотеке \"" + kLibraryName + "\" не найдена функция \"" + name + "\"!");
    }
    return function;
  }

 private:
  platform::DynamicLibraries& libraries_;
  platform::Handle handle_;
};

std::string BuildConnectString(const std::string& clientLibrary, const std::string& database,
                               const std::string& userName, const std::string& characterSet,
                               const std::string& password, const std::string& roleName) {
  // The values go in as the client library will read them, so that the
  // executor passes them on unchanged and the server gets the same bytes
  // as from the administration calls.
  using fbclient::ToClientText;
  scriptexec::ConnectParams params;
  params.database = ToClientText(database);
  params.password = ToClientText(password);
  params.userName = ToClientText(userName);
  params.characterSet = ToClientText(characterSet);
  params.roleName = ToClientText(roleName);
  params.sqlDialect = 3;
  params.clientLibrary = ToClientText(clientLibrary);
  return scriptexec::WriteConnectString(params);
}

}  // namespace

void ExecuteScript(platform::Env& env, MessagePump& pump, bool scriptIsText,
                   const std::string& clientLibrary, const std::string& database,
                   const std::string& userName, const std::string& characterSet,
                   const std::string& password, const std::string& roleName, const std::string& script,
                   LogPane* log, TScriptRunMode mode, ScriptSteps* steps) {
  // Comes before the globals are touched, so a bad parameter leaves them as they were.
  CheckConnectParams(clientLibrary, database, userName, password);
  ScriptLog = log;
  ScriptPump = &pump;
  // The listener lives for this call only.
  ScriptStepsTo = steps;
  // Clears the listener on return and on every throw below, so that no later callback reaches an
  // object that is gone.
  struct StepsForThisRun {
    ~StepsForThisRun() { ScriptStepsTo = nullptr; }
  } stepsForThisRun;
  // A text left from the previous run would be taken for a connection failure below.
  ScriptErrorText.clear();

  const std::string trimmed = Trimmed(script);
  const char* exportName = scriptexec::kExecScriptTextExport;
  if (scriptIsText) {
    if (trimmed.empty()) throw GeneralError("Скрипт пустой!");
  } else {
    if (trimmed.empty()) throw GeneralError("Не задан файл скрипта!");
    if (!env.files.FileExists(trimmed)) {
      throw GeneralError("Файл скрипта \"" + trimmed + "\" не найден!");
    }
    exportName = scriptexec::kExecScriptFileExport;
  }

  // Without the program's folder there is no safe name to load: joined with
  // an empty folder, the name would point at the root of the file system.
  const std::string programFolder = env.folders.ExecutableFolder();
  LoadedLibrary library(env.libraries, programFolder.empty() ? "" : JoinPath(programFolder, kLibraryName));
  if (!library.Loaded()) {
    throw GeneralError("Невозможно загрузить библиотеку \"" + kLibraryName + "\"!");
  }
  // Both functions are looked up before connecting, so a library that lacks one is refused before
  // the database is touched.
  const auto connect = library.Find<ConnectFunction>(scriptexec::kConnectExport);
  const auto execScript = library.Find<ExecScriptFunction>(exportName);

  std::string connectString = BuildConnectString(clientLibrary, database, userName, characterSet, password,
                                                 roleName);
  const std::int32_t connected = connect(connectString.c_str(), OnConnectError);
  // The string holds the password, so it is wiped before the check below can throw.
  WipeText(connectString);
  // Either sign is enough: a nonzero result, or a text left by OnConnectError.
  if (connected != 0 || !ScriptErrorText.empty()) {
    throw GeneralError("Ошибка подключения к базе данных!\r" + ScriptErrorText);
  }

  // The text goes over unchanged; a file name in the library's code page.
  const std::string argument = scriptIsText ? trimmed : Utf8ToWindows1251(trimmed);
  // The report mode logs the script's texts, stops at the first failed statement and raises its
  // error. Otherwise those texts are dropped, the run goes on past failures and nothing is raised
  // for them; failed statements still go to the log and the listener.
  if (mode == srmReport) {
    execScript(argument.c_str(), OnStatementError, OnScriptText, OnScriptStep);
    if (!ScriptErrorText.empty()) {
      throw GeneralError("Ошибка применения скрипта!\r" + ScriptErrorText);
    }
  } else {
    execScript(argument.c_str(), OnStatementError, OnScriptTextQuiet, OnScriptStepQuiet);
  }
}

void ExecuteScriptText(platform::Env& env, MessagePump& pump, const std::string& clientLibrary,
                       const std::string& database, const std::string& userName,
                       const std::string& characterSet, const std::string& password,
                       const std::string& roleName, const std::string& script, LogPane* log,
                       TScriptRunMode mode, ScriptSteps* steps) {
  ExecuteScript(env, pump, true, clientLibrary, database, userName, characterSet, password, roleName,
                script, log, mode, steps);
}

}  // namespace updater
