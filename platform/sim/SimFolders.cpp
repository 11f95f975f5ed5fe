/*
 * Answers folder questions from strings that tests set, without looking at the disk.
 */
#include "platform/sim/SimFolders.h"

namespace updater::platform::sim {

std::string SimFolders::ExecutableFolder() { return executable_; }

std::size_t SimFolders::GetWindowsDirectory(std::string& folder, std::size_t bufferSize) {
  if (windowsFails_) return 0;
  // "C:\WINDOWS" has 10 characters, so a buffer of 10 yields 11 and one of 11 yields 10.
  if (windows_.size() + 1 > bufferSize) return windows_.size() + 1;
  folder = windows_;
  return windows_.size();
}

std::string SimFolders::CurrentFolder() { return current_; }

std::string SimFolders::MachineLockFolder() { return machineLocks_; }

}  // namespace updater::platform::sim
