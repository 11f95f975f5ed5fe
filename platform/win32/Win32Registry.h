#pragma once

#include "platform/Registry.h"

namespace updater::platform::win32 {

// HKEY_LOCAL_MACHINE, read-only (KEY_READ), through the ANSI registry calls;
// a key is looked for in the 32-bit registry view first, then in the 64-bit
// one.
class Win32Registry : public Registry {
 public:
  bool KeyExists(const std::string& key) override;
  Handle OpenKeyReadOnly(const std::string& key) override;
  bool ReadText(Handle key, const std::string& valueName, std::string& text) override;
  void CloseKey(Handle key) override;
};

}  // namespace updater::platform::win32
