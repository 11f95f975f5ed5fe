#pragma once

#include <filesystem>
#include <string>

namespace updater::testsupport {

// Paths and UTF-8 text, the same on Linux and on Windows, whatever the code
// page: the updater's own paths are UTF-8.
inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace updater::testsupport
