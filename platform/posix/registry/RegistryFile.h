#pragma once

#include <map>
#include <string>

namespace updater::platform {

// The contents of a REGEDIT4 registry file: the keys of HKEY_LOCAL_MACHINE
// by folded path (no hive, no leading or trailing backslash), each with its
// text values by folded name (the default value's name is empty).
struct RegistryFileContents {
  std::map<std::string, std::map<std::string, std::string>> keys;
};

// Folds a key or value name for comparison the way Windows does for the
// names the updater uses: Latin and Cyrillic letters to lower case.
std::string FoldRegistryName(const std::string& name);

// The folded form of a key path: folded, backslashes collapsed, no leading
// or trailing backslash.
std::string NormalizeKeyPath(const std::string& key);

// Parses the file's text. Raises GeneralError naming fileName and the line
// for anything that is not REGEDIT4.
RegistryFileContents ParseRegistryFile(const std::string& text, const std::string& fileName);

}  // namespace updater::platform
