/*
 * Starts a host program for the simulated machine and waits for its exit code, by posix_spawn and
 * waitpid. On Windows both functions are stubs that give the failure values, 0 and 0xFFFFFFFF.
 */
#include "platform/sim/RealProgram.h"

#ifdef _WIN32

namespace updater::platform::sim {

// A simulated machine on Windows runs fakes only.
long StartRealProgram(const ProgramStart&, const std::string&) { return 0; }
std::uint32_t WaitForRealProgram(long) { return 0xFFFFFFFFu; }

}  // namespace updater::platform::sim

#else

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "core/WindowsCommandLine.h"

extern char** environ;

namespace updater::platform::sim {

long StartRealProgram(const ProgramStart& start, const std::string& path) {
  std::vector<std::string> arguments{path};
  for (auto& parameter : SplitWindowsParameters(start.parameters)) {
    arguments.push_back(std::move(parameter));
  }
  std::vector<char*> argv;
  // The pointers reach into the strings of arguments, so the vector must be complete by now:
  // another push_back could move them.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!start.workingFolder.empty()) {
    // Changes the folder in the child only; this process keeps its own.
    posix_spawn_file_actions_addchdir_np(&actions, start.workingFolder.c_str());
  }
  pid_t processId = 0;
  const int failed = posix_spawn(&processId, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? processId : 0;
}

std::uint32_t WaitForRealProgram(long processId) {
  int status = 0;
  // The wait reaps the process, so an id can be waited for once. Never pass the 0 of a failed
  // start, which waitpid takes as any child in the process group.
  if (waitpid(static_cast<pid_t>(processId), &status, 0) != processId) return 0xFFFFFFFFu;
  return WIFEXITED(status) ? static_cast<std::uint32_t>(WEXITSTATUS(status)) : 0xFFFFFFFFu;
}

}  // namespace updater::platform::sim

#endif
