#pragma once

#include <map>
#include <string>

#include "platform/Registry.h"
#include "platform/posix/registry/RegistryFile.h"

namespace updater::platform {

// The registry file used when VELMORA_REGISTRY_FILE names none.
inline constexpr const char* kDefaultRegistryFile = "/etc/opt/QPX/registry.reg";

// HKEY_LOCAL_MACHINE read from a text file in the REGEDIT4 export format
// (UTF-8): a "REGEDIT4" header line, [HKEY_LOCAL_MACHINE\...] sections and
// "name"="value" lines (@ for the default value, \\ and \" escapes), and
// hex(2) values (REG_EXPAND_SZ, as Windows exports ImagePath: UTF-16LE
// bytes) read as text. Key and value names compare ignoring case, as on
// Windows; a key exists when a section names it or a key below it. The file
// is read at every key lookup, so a changed file counts at once.
// A missing file is an empty registry. A refused file reads as an empty one
// too, as the calls answer through their results, and the reason (the file
// and, for a malformed one, the line) goes to the error output: a file that
// cannot be read, a malformed one, and, for a program running as root, one
// that anyone but root could change (RootOnlyPath.h), since the file
// decides which command lines run as root.
class PosixRegistry : public Registry {
 public:
  // The file named by the environment variable VELMORA_REGISTRY_FILE, or
  // kDefaultRegistryFile.
  static std::string ConfiguredFilePath();

  explicit PosixRegistry(std::string filePath = ConfiguredFilePath());

  bool KeyExists(const std::string& key) override;
  Handle OpenKeyReadOnly(const std::string& key) override;
  bool ReadText(Handle key, const std::string& valueName, std::string& text) override;
  void CloseKey(Handle key) override;

  const std::string& FilePath() const { return filePath_; }

 private:
  // Text values by lower-cased name; non-text values are left out.
  using Values = std::map<std::string, std::string>;

  RegistryFileContents Load();

  std::string filePath_;
  std::string lastRefusal_;
  Handle nextHandle_ = 1;
  std::map<Handle, Values> openKeys_;
};

}  // namespace updater::platform
