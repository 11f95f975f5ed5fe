/*
 * Builds and compares paths purely as text, without touching the file system, so ".." and links
 * are not resolved.
 */
#include "core/Path.h"

namespace updater {

bool EndsWithSeparator(const std::string& path) { return !path.empty() && path.back() == kPathSeparator; }

std::string JoinPath(const std::string& left, const std::string& right) {
  if (EndsWithSeparator(left)) return left + right;
  return left + kPathSeparator + right;
}

std::string WithTrailingSeparator(const std::string& path) {
  return EndsWithSeparator(path) ? path : path + kPathSeparator;
}

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && EndsWithSeparator(path)) path.pop_back();
  return path;
}

bool IsSameOrInside(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  // A shared prefix alone is not enough: for folder "/a/b" the path "/a/bc" is refused because 'c'
  // follows the prefix, while "/a/b/c" passes.
  const char last = folder.back();
  const char next = path[folder.size()];
  return last == '/' || last == '\\' || next == '/' || next == '\\';
}

}  // namespace updater
