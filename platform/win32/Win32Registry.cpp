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
  // 32-bit installers, the Firebird 2.x ones among them, write their keys
  // under SOFTWARE into the 32-bit view (WOW6432Node on 64-bit Windows); a
  // 64-bit installation writes into the 64-bit view. The 32-bit view is
  // asked first, whatever this program's own bitness; keys outside SOFTWARE
  // read the same in both views.
  const std::string path = SubKeyPath(key);
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &opened) == ERROR_SUCCESS) {
      return ToHandle(opened);
    }
  }
  return kNoHandle;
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
