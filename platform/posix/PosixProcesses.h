#pragma once

#include "platform/Processes.h"

namespace updater::platform {

// Processes on Linux:
// - the snapshot lists the processes of /proc that live in the updater's own
//   PID namespace, as a Windows snapshot leaves out a container's, each with
//   its executable base name (ProcessTable.h), which the updater compares
//   with the Windows names written in lower case without ".exe";
// - termination is SIGKILL, sent only while the pid still belongs to the
//   process of the snapshot (same start time); it fails when the process is
//   gone or the signal cannot be sent (no permission);
// - there is no debug privilege to adjust: the adjustment always succeeds;
// - StartProgram runs the program path as given and splits the parameter
//   text by the Windows rules (core/WindowsCommandLine.h); it checks that
//   the program is an executable file and the working folder a folder, and
//   spawns it with standard input from /dev/null, standard output and error
//   shared, no other descriptor, default signal handling and our environment
//   without ISC_USER and ISC_PASSWORD; the show mode has no meaning here.
//   The handle is the pid;
// - WaitAndClose gives the exit status, or 128 + the signal number for a
//   program ended by a signal (as shells report it), or kWaitFailed.
class PosixProcesses : public Processes {
 public:
  static constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

  std::optional<std::vector<ProcessEntry>> Snapshot() override;
  bool Terminate(const ProcessEntry& process) override;
  bool AdjustDebugPrivilege(bool enable) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  Handle StartProgram(const ProgramStart& start) override;
  std::uint32_t WaitAndClose(Handle program) override;
};

}  // namespace updater::platform
