#pragma once

#include <string>

#include "platform/Handle.h"

namespace updater::platform {

// Read-only access to the machine's registry under HKEY_LOCAL_MACHINE.
// Key paths use backslashes; a leading backslash is allowed.
class Registry {
 public:
  virtual ~Registry() = default;

  virtual bool KeyExists(const std::string& key) = 0;
  // kNoHandle when the key cannot be opened for reading.
  virtual Handle OpenKeyReadOnly(const std::string& key) = 0;
  // Reads a text value without expanding it. False when it is missing.
  virtual bool ReadText(Handle key, const std::string& valueName, std::string& text) = 0;
  virtual void CloseKey(Handle key) = 0;
};

}  // namespace updater::platform
