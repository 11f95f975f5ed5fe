#pragma once

#include "platform/Processes.h"

namespace updater::platform::win32 {

// Tool-help snapshots, termination, the own token's debug privilege and
// CreateProcessA, the program started with our environment without
// ISC_USER and ISC_PASSWORD.
class Win32Processes : public Processes {
 public:
  std::optional<std::vector<ProcessEntry>> Snapshot() override;
  bool Terminate(const ProcessEntry& process) override;
  bool AdjustDebugPrivilege(bool enable) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  Handle StartProgram(const ProgramStart& start) override;
  std::uint32_t WaitAndClose(Handle program) override;
};

}  // namespace updater::platform::win32
