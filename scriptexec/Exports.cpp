// The library's three entry points. The connection Connect opens lives in
// the library until the next script call ends it, or until the library is
// unloaded: a database file is never left held.

#include <fstream>
#include <memory>
#include <sstream>

#include "core/Text.h"
#include "platform/DynamicLibraries.h"
#include "scriptexec/ConnectString.h"
#include "scriptexec/ScriptExecApi.h"
#include "scriptexec/ScriptExecutor.h"
#include "scriptexec/Session.h"

namespace scriptexec {
namespace {

using updater::Utf8ToWindows1251;

// Everything the library keeps between calls: the session Connect opened
// and the loader its client library came through. The session unloads the
// client library through that loader when it ends, so the loader must
// outlive it: the state takes the loader when it is built, which finishes
// building the loader first, and static objects die in the reverse order
// of their construction.
class LibraryState {
 public:
  LibraryState() : libraries_(updater::platform::DefaultDynamicLibraries()) {}
  ~LibraryState() { EndAtUnload(); }
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  void Open(ConnectParams params) { session_ = std::make_unique<Session>(libraries_, std::move(params)); }
  void Close() { session_.reset(); }
  // The session for one script call, which ends it.
  std::unique_ptr<Session> Take() { return std::move(session_); }

 private:
  // The library is being unloaded with a connection still open.
  void EndAtUnload() {
#if defined(_WIN32)
    // Here this runs inside the loader's notification (DLL_PROCESS_DETACH),
    // under the loader lock: detaching talks to the server and may wait for
    // the client library's threads, and freeing a library is forbidden
    // there. The attachment and the client library are left to the end of
    // the process. The runner never gets here: it ends the connection with
    // the script call that follows Connect.
    static_cast<void>(session_.release());
#else
    session_.reset();
#endif
  }

  updater::platform::DynamicLibraries& libraries_;
  std::unique_ptr<Session> session_;
};

LibraryState& State() {
  static LibraryState state;
  return state;
}

class CallbackSink : public ScriptSink {
 public:
  CallbackSink(ScriptStatementErrorCallback onError, ScriptTextCallback onText, ScriptStepCallback onStep)
      : onError_(onError), onText_(onText), onStep_(onStep) {}

  void StatementFailed(const std::string& statement, const std::string& message) override {
    if (onError_) onError_(statement.c_str(), message.c_str());
  }
  void Progress(std::int32_t done, const std::string& text) override {
    if (onText_) onText_(done, text.c_str());
  }
  bool Step(std::int32_t number, bool succeeded) override {
    return !onStep_ || onStep_(number, succeeded ? 1 : 0) == 0;
  }

 private:
  ScriptStatementErrorCallback onError_;
  ScriptTextCallback onText_;
  ScriptStepCallback onStep_;
};

std::int32_t RunOnConnection(std::string_view script, CallbackSink& sink) {
  const RunResult result = RunScript(State().Take(), script, sink);
  return result.failures == 0 && result.end == RunEnd::kCompleted ? 0 : 1;
}

std::int32_t Refuse(CallbackSink& sink, const std::string& utf8) {
  State().Close();
  sink.StatementFailed({}, Utf8ToWindows1251(utf8));
  sink.Step(1, false);
  return 1;
}

}  // namespace
}  // namespace scriptexec

using namespace scriptexec;

extern "C" {

std::int32_t SCRIPTEXEC_CALL Connect(const char* connectString, ScriptConnectErrorCallback onError) {
  auto report = [onError](const std::string& text1251) {
    if (onError) onError(text1251.c_str());
    return 1;
  };
  std::string characterSet;
  try {
    State().Close();
    if (!connectString) return report(Utf8ToWindows1251("Не задана строка подключения"));
    ConnectStringResult parsed = ParseConnectString(connectString);
    if (!parsed.params) return report(Utf8ToWindows1251(parsed.error));
    characterSet = parsed.params->characterSet;
    State().Open(std::move(*parsed.params));
    return 0;
  } catch (const updater::GeneralError& e) {
    return report(ErrorText(e, characterSet));
  } catch (const std::exception& e) {
    return report(Utf8ToWindows1251(std::string("Ошибка подключения: ") + e.what()));
  }
}

std::int32_t SCRIPTEXEC_CALL ExecScriptText(const char* script,
                                            ScriptStatementErrorCallback onStatementError,
                                            ScriptTextCallback onText, ScriptStepCallback onStep) {
  CallbackSink sink(onStatementError, onText, onStep);
  try {
    return RunOnConnection(script ? std::string_view(script) : std::string_view(), sink);
  } catch (const std::exception& e) {
    return Refuse(sink, std::string("Ошибка выполнения скрипта: ") + e.what());
  }
}

std::int32_t SCRIPTEXEC_CALL ExecScriptFile(const char* fileName,
                                            ScriptStatementErrorCallback onStatementError,
                                            ScriptTextCallback onText, ScriptStepCallback onStep) {
  CallbackSink sink(onStatementError, onText, onStep);
  try {
    const std::string name = fileName ? updater::Windows1251ToUtf8(fileName) : std::string();
    std::ifstream file(updater::ToAnsiCodePage(name), std::ios::binary);
    std::ostringstream bytes;
    if (!file || !(bytes << file.rdbuf())) {
      return Refuse(sink, "Не удаётся прочитать файл скрипта \"" + name + "\"");
    }
    return RunOnConnection(bytes.str(), sink);
  } catch (const std::exception& e) {
    return Refuse(sink, std::string("Ошибка выполнения скрипта: ") + e.what());
  }
}

}  // extern "C"
