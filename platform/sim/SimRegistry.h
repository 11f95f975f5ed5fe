#pragma once

#include <map>
#include <set>
#include <string>

#include "platform/Registry.h"
#include "platform/sim/HandleSource.h"

namespace updater::platform::sim {

// A tree of keys with text values under HKEY_LOCAL_MACHINE. Key and value
// names compare case-insensitively, as in the Windows registry.
class SimRegistry : public Registry {
 public:
  SimRegistry(HandleSource& handles) : handles_(handles) {}

  // Creates the key with its missing parents.
  void AddKey(const std::string& key);
  // Creates the key when missing and sets the value.
  void SetText(const std::string& key, const std::string& valueName, const std::string& text);
  // The key exists but cannot be opened for reading (access denied).
  void RefuseReading(const std::string& key);
  int OpenKeyCount() const { return static_cast<int>(opened_.size()); }

  bool KeyExists(const std::string& key) override;
  Handle OpenKeyReadOnly(const std::string& key) override;
  bool ReadText(Handle key, const std::string& valueName, std::string& text) override;
  void CloseKey(Handle key) override;

 private:
  struct Key {
    std::map<std::string, std::string> values;  // by upper-cased name
    bool refusesReading = false;
  };

  // Upper-cased, without leading or trailing backslashes.
  static std::string KeyName(const std::string& key);

  HandleSource& handles_;
  std::map<std::string, Key> keys_;
  std::map<Handle, std::string> opened_;
};

}  // namespace updater::platform::sim
