#include "core/Errors.h"
#include "core/Path.h"
#include "sys/uQpxRout.h"

namespace updater {

std::string GetWindowsFolder(platform::Env& env) {
  constexpr std::size_t kBufferSize = 256;
  std::string folder;
  if (env.folders.GetWindowsDirectory(folder, kBufferSize) == 0) {
    throw GeneralError("Невозможно определить путь к папке Windows!");
  }
  const auto nul = folder.find('\0');
  if (nul != std::string::npos) folder.resize(nul);
  return WithTrailingSeparator(folder);
}

}  // namespace updater
