#include "platform/posix/PosixFolders.h"

#include <unistd.h>

#include <climits>

namespace updater::platform {
namespace {

constexpr char kSystemProgramsFolder[] = "/usr/bin";
// Only root writes under /run, and it is emptied at boot, as the locks are.
constexpr char kMachineLockFolder[] = "/run/velmora-locks";

}  // namespace

std::string PosixFolders::ExecutableFolder() {
  char buffer[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::string();
  const std::string path(buffer, static_cast<std::size_t>(length));
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return std::string();
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::size_t PosixFolders::GetWindowsDirectory(std::string& folder, std::size_t bufferSize) {
  const std::string system(kSystemProgramsFolder);
  // As the Windows call: a buffer too small for the text and its NUL gives
  // nothing.
  if (access(system.c_str(), F_OK) != 0 || system.size() + 1 > bufferSize) return 0;
  folder = system;
  return system.size();
}

std::string PosixFolders::CurrentFolder() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  return buffer;
}

std::string PosixFolders::MachineLockFolder() { return kMachineLockFolder; }

}  // namespace updater::platform
