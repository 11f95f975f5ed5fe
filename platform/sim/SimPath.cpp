#include "platform/sim/SimPath.h"

#include <filesystem>

namespace updater::platform::sim {

std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string NormalPath(std::string_view absolutePath) {
  const std::filesystem::path path = FsPath(absolutePath).lexically_normal();
  std::string normal = Utf8Of(path);
  const std::string root = Utf8Of(path.root_path());
  while (normal.size() > root.size() && (normal.back() == '/' || normal.back() == '\\')) {
    normal.pop_back();
  }
  return normal;
}

std::string NormalPathFrom(std::string_view folder, std::string_view path) {
  const std::filesystem::path given = FsPath(path);
  if (given.is_absolute()) return NormalPath(path);
  return NormalPath(Utf8Of(FsPath(folder) / given));
}

bool IsSameOrInside(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  const char last = folder.back();
  const char next = path[folder.size()];
  return last == '/' || last == '\\' || next == '/' || next == '\\';
}

}  // namespace updater::platform::sim
