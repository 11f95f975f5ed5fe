/*
 * Lists, kills, starts and awaits processes through the process table, signals, posix_spawn and
 * waitpid. StartProgram hands out the child's pid itself as the handle and keeps no record of it,
 * so a started program stays a zombie after it ends until WaitAndClose reaps it. Once that has
 * succeeded the handle is spent, since the system may give the number to another process.
 */
#include "platform/posix/PosixProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "core/WindowsCommandLine.h"
#include "platform/posix/services/ChildEnvironment.h"
#include "platform/posix/ProcessTable.h"
#include "platform/posix/services/SupervisedProcess.h"

namespace updater::platform {
namespace {

// The regular file test is needed because X_OK on a folder means permission to enter it, not to
// run it. stat follows links, so a link to a program passes.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The spawn settings: frees what posix_spawn was given on every exit.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  // A copy would have both destructors destroy the same spawn objects.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child carries out the file actions in the order they are added: null input first, then
  // closing everything from 3 up, then the folder change. The two signal sets count only because
  // setflags names them.
  bool Prepare(const std::string& workingFolder) {
    if (!actionsReady_ || !attributesReady_) return false;
    // Ignored and blocked signals survive an exec, so without these sets a program would inherit
    // whichever ones we ignore or block.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    return posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
           posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
           (workingFolder.empty() ||
            posix_spawn_file_actions_addchdir_np(&actions_, workingFolder.c_str()) == 0) &&
           posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
           posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsReady_ = false;
  bool attributesReady_ = false;
};

}  // namespace

std::optional<std::vector<ProcessEntry>> PosixProcesses::Snapshot() { return ReadProcessTable(); }

bool PosixProcesses::Terminate(const ProcessEntry& process) {
  // 0 and numbers beyond pid_t would signal whole process groups.
  if (process.processId == 0 || process.processId > static_cast<std::uint32_t>(INT_MAX)) {
    return false;
  }
  return SignalProcess({static_cast<pid_t>(process.processId), process.startTime}, SIGKILL);
}

bool PosixProcesses::AdjustDebugPrivilege(bool /*enable*/) { return true; }

// The system asks nobody about drives here: there is no mode to switch.
std::uint32_t PosixProcesses::SetErrorMode(std::uint32_t /*mode*/) { return 0; }

Handle PosixProcesses::StartProgram(const ProgramStart& start) {
  if (start.program.empty()) return kNoHandle;
  std::vector<std::string> arguments{start.program};
  for (auto& parameter : SplitWindowsParameters(start.parameters)) {
    arguments.push_back(std::move(parameter));
  }
  // The child changes its folder before it starts the program, so a relative
  // program path is made absolute against ours first.
  if (arguments[0][0] != '/') {
    // With the current folder /opt/app, the program bin/tool becomes /opt/app/bin/tool, which is
    // also what the child sees as its argv[0].
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return kNoHandle;
    arguments[0] = std::string(current) + "/" + arguments[0];
  }
  // Checked before the start so that a missing program fails for certain,
  // and never as a child that reports the failure later.
  if (!IsExecutableFile(arguments[0])) return kNoHandle;
  if (!start.workingFolder.empty() && !IsFolder(start.workingFolder)) return kNoHandle;

  SpawnSetup setup;
  if (!setup.Prepare(start.workingFolder)) return kNoHandle;
  // The pointers lead into the strings of arguments, which must stay unchanged until the spawn;
  // the null ends the list.
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> environment = EnvironmentWithoutCredentials();
  pid_t pid = 0;
  if (posix_spawn(&pid, arguments[0].c_str(), setup.actions(), setup.attributes(), argv.data(),
                  environment.data()) != 0) {
    return kNoHandle;
  }
  return static_cast<Handle>(pid);
}

std::uint32_t PosixProcesses::WaitAndClose(Handle program) {
  // A larger number could turn negative in the cast, and waitpid takes a negative one for a
  // process group or any child.
  if (program == kNoHandle || program > static_cast<Handle>(INT_MAX)) return kWaitFailed;
  int status = 0;
  pid_t waited;
  // A signal handled here can interrupt the wait while the child still runs, so only other errors
  // end it.
  do {
    waited = waitpid(static_cast<pid_t>(program), &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) return kWaitFailed;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  return kWaitFailed;
}

}  // namespace updater::platform
