#include "core/Errors.h"
#include "core/Path.h"
#include "sys/uQpxRout.h"

namespace updater {

std::string GetWindowsFolder(platform::Env& env) {
  constexpr std::size_t kBufferSize = 256;
  std::string folder;
  // A length beyond the buffer is the size the folder would need: it was
  // not read either.
  const std::size_t length = env.folders.GetWindowsDirectory(folder, kBufferSize);
  if (length == 0 || length >= kBufferSize) {
    throw GeneralError("Невозможно определить путь к папке Windows!");
  }
  const auto nul = folder.find('\0');
  if (nul != std::string::npos) folder.resize(nul);
  return WithTrailingSeparator(folder);
}

}  // namespace updater
