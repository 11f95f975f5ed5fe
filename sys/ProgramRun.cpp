/*
 * Runs an external program from its own folder and blocks until it ends. RunProgramAndWait makes
 * the path absolute first, because the working folder is cut from it. Only a failed start throws;
 * the exit code goes back unjudged.
 */
#include "core/Errors.h"
#include "core/Path.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

// The folder part of an absolute path, without trailing separator except at
// the root.
std::string FolderPart(const std::string& path) {
  const auto cut = path.find_last_of(kPathSeparator);
  if (cut == std::string::npos) return std::string();
  std::string folder = path.substr(0, cut);
#ifdef _WIN32
  // "C:\a.exe" is cut to "C:", which Windows reads as the drive's current folder, not its root.
  if (folder.size() == 2 && folder[1] == ':') folder += kPathSeparator;
#else
  if (folder.empty()) folder = std::string(1, kPathSeparator);
#endif
  return folder;
}

}  // namespace

std::uint32_t RunProgramAndWait(platform::Env& env, MessagePump& pump, const std::string& program,
                                const std::optional<std::string>& parameters, int showMode) {
  const std::string path = env.files.FullPath(program);
  platform::ProgramStart start;
  start.program = path;
  start.parameters = parameters.value_or(std::string());
  start.workingFolder = FolderPart(path);
  start.showMode = showMode;
  const platform::Handle process = env.processes.StartProgram(start);
  if (process == platform::kNoHandle) {
    throw GeneralError("Невозможно запустить внешнюю программу!");
  }
  // Messages are handled before and after the wait, not during it.
  pump.ProcessMessages();
  const std::uint32_t exitCode = env.processes.WaitAndClose(process);
  pump.ProcessMessages();
  return exitCode;
}

}  // namespace updater
