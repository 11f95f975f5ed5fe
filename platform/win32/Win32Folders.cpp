#include "platform/win32/Win32Folders.h"

#include <vector>

#include "core/Text.h"
#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

#include <shlobj.h>

namespace updater::platform::win32 {

std::string Win32Folders::ExecutableFolder() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    // A full buffer means the name was cut short.
    if (length < buffer.size()) {
      const std::string path(buffer.data(), length);
      const auto cut = path.find_last_of('\\');
      return FromAnsiCodePage(cut == std::string::npos ? path : path.substr(0, cut));
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::size_t Win32Folders::GetWindowsDirectory(std::string& folder, std::size_t bufferSize) {
  std::vector<char> buffer(bufferSize + 1, '\0');
  const UINT length = GetWindowsDirectoryA(buffer.data(), static_cast<UINT>(bufferSize));
  // A length of the buffer's size or more is the size it would need: the
  // buffer then holds nothing usable, which counts as a failure.
  if (length == 0 || length >= bufferSize) return 0;
  folder = FromAnsiCodePage(std::string(buffer.data(), length));
  return length;
}

std::string Win32Folders::CurrentFolder() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) return std::string();
    if (length < buffer.size()) return FromAnsiCodePage(std::string(buffer.data(), length));
    buffer.resize(length);
  }
}

// The common application data ("C:\\ProgramData"), which every copy of the
// updater on the machine finds whoever runs it; empty when the shell cannot
// tell it.
std::string Win32Folders::MachineLockFolder() {
  wchar_t common[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common))) {
    return std::string();
  }
  return FromWide(common) + "\\Velmora Locks";
}

}  // namespace updater::platform::win32
