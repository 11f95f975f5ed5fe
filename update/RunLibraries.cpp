/*
 * Tries out the libraries of a run with a server part and returns the first problem as the
 * operator's message, an empty string meaning none. The executor is loaded, searched for its two
 * entry points and unloaded again; the client library is tried only when the executor passed.
 */
#include "update/RunLibraries.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "fbclient/FbClientLibrary.h"
#include "scriptexec/ScriptExecApi.h"

namespace updater {
namespace {

std::string ExecutorProblem(platform::Env& env) {
  const std::string name = scriptexec::kLibraryFileName;
  const std::string cannotLoad = "Невозможно загрузить библиотеку \"" + name + "\"!";
  // The script runner loads the executor from the updater's own folder and
  // from nowhere else.
  const std::string folder = env.folders.ExecutableFolder();
  if (folder.empty()) return cannotLoad;
  const platform::Handle library = env.libraries.Load(JoinPath(folder, name));
  if (library == platform::kNoHandle) {
    const std::string reason = env.libraries.LastError();
    return reason.empty() ? cannotLoad : cannotLoad + "\r" + reason;
  }
  std::string problem;
  for (const char* entry : {scriptexec::kConnectExport, scriptexec::kExecScriptTextExport}) {
    if (env.libraries.Symbol(library, entry) == nullptr) {
      problem = "В библиотеке \"" + name + "\" не найдена функция \"" + entry + "\"!";
      break;
    }
  }
  // Reached with and without a missing function, as the loop breaks instead of returning, so the
  // handle is released either way.
  env.libraries.Unload(library);
  return problem;
}

std::string ClientLibraryProblem(platform::Env& env, const std::string& clientLibrary,
                                 std::unique_ptr<fbclient::FbClientLibrary>* keep) {
  try {
    auto library = std::make_unique<fbclient::FbClientLibrary>(env.libraries, clientLibrary);
    // Without keep the library is freed at the end of this block; when its constructor throws, the
    // caller's pointer stays as it was.
    if (keep) *keep = std::move(library);
  } catch (const GeneralError& error) {
    return error.Message();
  }
  return {};
}

}  // namespace

std::string LibrariesProblem(platform::Env& env, const RunVariables& vars,
                             std::unique_ptr<fbclient::FbClientLibrary>* keepClient) {
  if (!vars.ServerPartFound) return {};
  const std::string executor = ExecutorProblem(env);
  if (!executor.empty()) return executor;
  return ClientLibraryProblem(env, vars.ClientLibrary, keepClient);
}

}  // namespace updater
