/*
 * Keeps a process table as plain data and runs registered fakes in place of real programs.
 * StartProgram chooses what to run and gives a handle; a fake's action waits until WaitAndClose
 * takes that handle. The two sides are separate: a start adds no row to the table, and Terminate
 * does not touch started programs.
 */
#include "platform/sim/SimProcesses.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/sim/RealProgram.h"
#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

void SimProcesses::AddProcess(std::uint32_t processId, const std::string& executable, bool terminable) {
  table_.push_back({{processId, executable}, terminable});
}

bool SimProcesses::IsRunning(std::uint32_t processId) const {
  return std::any_of(table_.begin(), table_.end(),
                     [&](const Process& p) { return p.entry.processId == processId; });
}

void SimProcesses::RegisterProgram(const std::string& path, FakeProgram program) {
  // A relative path is fixed against the current folder of this moment, so a later change of
  // folder does not move the fake.
  programs_[FoldCase(NormalPathFrom(folders_.Current(), path))] = std::move(program);
}

void SimProcesses::RegisterProgramImage(const std::string& bytes, FakeProgram program) {
  images_[bytes] = std::move(program);
}

namespace {

// The bytes of a file that is to be run, read as the loader reads them.
std::optional<std::string> ProgramImage(const std::string& path) {
  std::ifstream in(FsPath(ResolveCase(path)), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::vector<ProcessEntry>> SimProcesses::Snapshot() {
  std::vector<ProcessEntry> entries;
  for (const auto& process : table_) entries.push_back(process.entry);
  return entries;
}

bool SimProcesses::Terminate(const ProcessEntry& process) {
  const std::uint32_t processId = process.processId;
  const auto found = std::find_if(table_.begin(), table_.end(),
                                  [&](const Process& p) { return p.entry.processId == processId; });
  // A refused process stays in the table and is not listed as terminated.
  if (found == table_.end() || !found->terminable) return false;
  table_.erase(found);
  terminated_.push_back(processId);
  return true;
}

std::uint32_t SimProcesses::SetErrorMode(std::uint32_t mode) {
  const std::uint32_t previous = errorMode_;
  errorMode_ = mode;
  return previous;
}

bool SimProcesses::AdjustDebugPrivilege(bool enable) {
  // Recorded before the result is decided, so failed attempts are listed too.
  adjustments_.push_back(enable);
  if (!privilegeSucceeds_) return false;
  privilegeEnabled_ = enable;
  return true;
}

Handle SimProcesses::StartProgram(const ProgramStart& start) {
  const std::string path = NormalPathFrom(folders_.Current(), start.program);
  Running running{start};
  // The file is read only when some image is registered. A fake registered by path comes before
  // one matched by bytes, and a real program comes last.
  const auto image = images_.empty() ? std::nullopt : ProgramImage(path);
  if (const auto fake = programs_.find(FoldCase(path)); fake != programs_.end()) {
    // The pointer stays good while more programs are registered, because std::map does not move
    // its elements.
    running.fake = &fake->second;
  } else if (const auto byImage = image ? images_.find(*image) : images_.end(); byImage != images_.end()) {
    running.fake = &byImage->second;
  } else if (allowReal_) {
    running.realProcessId = StartRealProgram(start, path);
    if (running.realProcessId <= 0) return kNoHandle;
  } else {
    return kNoHandle;
  }
  // Reached only by starts that succeeded, so a refused one is not in Starts().
  starts_.push_back(start);
  const Handle program = handles_.Next();
  running_[program] = std::move(running);
  return program;
}

std::uint32_t SimProcesses::WaitAndClose(Handle program) {
  const auto found = running_.find(program);
  if (found == running_.end()) return 0xFFFFFFFFu;
  // Taken out of running_ before the action runs, so the action may itself start and wait for
  // programs, and a second wait on this handle gets 0xFFFFFFFF.
  const Running running = std::move(found->second);
  running_.erase(found);
  if (running.fake == nullptr) return WaitForRealProgram(running.realProcessId);
  if (running.fake->action) running.fake->action(running.start);
  return running.fake->exitCode;
}

}  // namespace updater::platform::sim
