/*
 * Starts a copy of the helper program and talks to it through two files in a control folder: the
 * helper makes "ready" once it holds its target, and the test makes "stop" to let it go.
 * Construction makes the folder and starts the program, Ready polls for the first file, and Stop
 * writes the second and then waits. The process handle is given up by the first wait, which is how
 * the destructor knows whether anything is left to end.
 */
#include "tests/posix/PosixTestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace updater::posix {

namespace fs = std::filesystem;

std::string ContractHelperPath() { return UPDATER_CONTRACT_HELPER; }

void InstallHelperProgram(const std::string& path) {
  fs::copy_file(ContractHelperPath(), path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

bool WaitForFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

HeldByHelper::HeldByHelper(platform::Processes& processes, const std::string& program,
                           const std::string& command, const std::string& what, const std::string& control,
                           const std::string& before)
    : processes_(processes), control_(control) {
  fs::create_directory(control_);
  platform::ProgramStart start;
  start.program = program;
  // An empty before leaves just a leading space. The two paths are quoted so that spaces in them
  // do not split the arguments.
  start.parameters = before + " " + command + " \"" + what + "\" \"" + control_ + "\"";
  handle_ = processes_.StartProgram(start);
}

HeldByHelper::~HeldByHelper() {
  if (handle_ != platform::kNoHandle) Stop();
}

bool HeldByHelper::Ready() const {
  return handle_ != platform::kNoHandle && WaitForFile(control_ + "/ready");
}

std::uint32_t HeldByHelper::Stop() {
  std::ofstream(control_ + "/stop").put('1');
  return Wait();
}

std::uint32_t HeldByHelper::Wait() {
  // The handle is cleared before the wait, so the destructor does not wait on a closed handle.
  const platform::Handle handle = handle_;
  handle_ = platform::kNoHandle;
  return processes_.WaitAndClose(handle);
}

}  // namespace updater::posix
