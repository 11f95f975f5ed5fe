#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Processes.h"
#include "platform/sim/HandleSource.h"
#include "platform/sim/SimFolders.h"

namespace updater::platform::sim {

// A program the simulated machine runs instead of a real one: its action
// runs while the caller waits for it, then it ends with the exit code.
struct FakeProgram {
  std::uint32_t exitCode = 0;
  std::function<void(const ProgramStart&)> action;
};

// The process table, the debug privilege and program starts.
class SimProcesses : public Processes {
 public:
  SimProcesses(HandleSource& handles, SimFolders& folders) : handles_(handles), folders_(folders) {}

  // terminable false: the process cannot be opened for termination.
  void AddProcess(std::uint32_t processId, const std::string& executable, bool terminable = true);
  bool IsRunning(std::uint32_t processId) const;
  const std::vector<std::uint32_t>& Terminated() const { return terminated_; }

  // What the privilege adjustment reports (false: the account lacks it).
  void SetDebugPrivilegeResult(bool succeeds) { privilegeSucceeds_ = succeeds; }
  bool DebugPrivilegeEnabled() const { return privilegeEnabled_; }
  // The enable argument of every adjustment, in order.
  const std::vector<bool>& PrivilegeAdjustments() const { return adjustments_; }

  std::uint32_t ErrorMode() const { return errorMode_; }

  // A program path (absolute, any letter case) that starts the fake instead
  // of a file.
  void RegisterProgram(const std::string& path, FakeProgram program);
  // A file with exactly these bytes, wherever it was written, starts the
  // fake when it is run: a program the code under test writes out itself.
  void RegisterProgramImage(const std::string& bytes, FakeProgram program);
  // Lets a path that is no fake start the real file there (off by default).
  void AllowRealPrograms(bool allow) { allowReal_ = allow; }
  const std::vector<ProgramStart>& Starts() const { return starts_; }
  int RunningProgramCount() const { return static_cast<int>(running_.size()); }

  std::optional<std::vector<ProcessEntry>> Snapshot() override;
  bool Terminate(const ProcessEntry& process) override;
  bool AdjustDebugPrivilege(bool enable) override;
  std::uint32_t SetErrorMode(std::uint32_t mode) override;
  Handle StartProgram(const ProgramStart& start) override;
  std::uint32_t WaitAndClose(Handle program) override;

 private:
  struct Process {
    ProcessEntry entry;
    bool terminable = true;
  };
  struct Running {
    ProgramStart start;
    const FakeProgram* fake = nullptr;
    long realProcessId = 0;
  };

  HandleSource& handles_;
  SimFolders& folders_;
  std::vector<Process> table_;
  std::vector<std::uint32_t> terminated_;
  bool privilegeSucceeds_ = true;
  bool privilegeEnabled_ = false;
  std::uint32_t errorMode_ = 0;
  std::vector<bool> adjustments_;
  std::map<std::string, FakeProgram> programs_;
  std::map<std::string, FakeProgram> images_;  // by the file's bytes
  bool allowReal_ = false;
  std::vector<ProgramStart> starts_;
  std::map<Handle, Running> running_;
};

}  // namespace updater::platform::sim
