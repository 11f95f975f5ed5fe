#include "platform/win32/Win32Registry.h"

#include <vector>

#include "core/Text.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

// A leading backslash names the key from the root, as the callers write it;
// the registry calls take the path without it.
std::string SubKeyPath(const std::string& key) {
  return ToAnsiCodePage(!key.empty() && key.front() == '\\' ? key.substr(1) : key);
}

}  // namespace

bool Win32Registry::KeyExists(const std::string& key) {
  const Handle opened = OpenKeyReadOnly(key);
  if (opened == kNoHandle) return false;
  CloseKey(opened);
  return true;
}

Handle Win32Registry::OpenKeyReadOnly(const std::string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SubKeyPath(key).c_str(), 0, KEY_READ, &opened) !=
      ERROR_SUCCESS) {
    return kNoHandle;
  }
  return ToHandle(opened);
}

bool Win32Registry::ReadText(Handle key, const std::string& valueName, std::string& text) {
  const std::string name = ToAnsiCodePage(valueName);
  const HKEY opened = FromHandle<HKEY>(key);
  // The value may grow between the size query and the read; ask again then.
  for (;;) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(opened, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return false;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    std::vector<char> buffer(size + 1, '\0');
    DWORD read = size;
    const LONG result = RegQueryValueExA(opened, name.c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(buffer.data()), &read);
    if (result == ERROR_MORE_DATA) continue;
    if (result != ERROR_SUCCESS) return false;
    // A stored text need not end with its NUL; the buffer's extra byte does.
    std::string ansi(buffer.data(), read);
    if (const auto nul = ansi.find('\0'); nul != std::string::npos) ansi.resize(nul);
    text = FromAnsiCodePage(ansi);
    return true;
  }
}

void Win32Registry::CloseKey(Handle key) { RegCloseKey(FromHandle<HKEY>(key)); }

}  // namespace updater::platform::win32
