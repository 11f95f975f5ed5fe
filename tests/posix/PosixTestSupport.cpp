#include "tests/posix/PosixTestSupport.h"

#include <chrono>
#include <filesystem>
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

}  // namespace updater::posix
