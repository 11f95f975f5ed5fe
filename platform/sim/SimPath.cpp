#include "platform/sim/SimPath.h"

#include <filesystem>

namespace updater::platform::sim {

std::string NormalPath(std::string_view absolutePath) {
  std::string normal = std::filesystem::path(absolutePath).lexically_normal().string();
  const std::string root = std::filesystem::path(normal).root_path().string();
  while (normal.size() > root.size() && (normal.back() == '/' || normal.back() == '\\')) {
    normal.pop_back();
  }
  return normal;
}

std::string NormalPathFrom(std::string_view folder, std::string_view path) {
  const std::filesystem::path given(path);
  if (given.is_absolute()) return NormalPath(path);
  return NormalPath((std::filesystem::path(folder) / given).string());
}

bool IsSameOrInside(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  const char last = folder.back();
  const char next = path[folder.size()];
  return last == '/' || last == '\\' || next == '/' || next == '\\';
}

std::string UpperLatin(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace updater::platform::sim
