/*
 * Turns paths into the forms the simulated machine compares and opens. NormalPath and FoldCase
 * work on the text alone and together give a lookup key; ResolveCase reads the disk to find the
 * spelling that the host's own file calls need.
 */
#include "platform/sim/SimPath.h"

#include "core/Text.h"

#include <filesystem>
#include <system_error>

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
  // lexically_normal keeps a trailing separator, so "/a/b/" needs the cut to equal "/a/b"; the
  // size check leaves "/" whole.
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

namespace {

char32_t UpperOf(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а..я
  // This row lies 0x50 above its capitals, not 0x20: ё is 0x451 and Ё is 0x401.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ..џ, ё among them
  return c;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string folded;
  folded.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Two-byte sequences hold the Cyrillic letters; anything else is copied
    // byte for byte (Latin letters aside), so no text is ever lost.
    if ((lead & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
        (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
      // For ё the bytes D1 91 give 0x11 << 6 = 0x440, plus 0x11, which is 0x451; it is appended as
      // 0x401.
      const char32_t c = (char32_t{lead & 0x1Fu} << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      AppendUtf8(folded, UpperOf(c));
      i += 2;
    } else {
      folded += lead < 0x80 ? static_cast<char>(UpperOf(lead)) : utf8[i];
      ++i;
    }
  }
  return folded;
}

std::string ResolveCase(std::string_view normalPath) {
  namespace fs = std::filesystem;
  const fs::path given = FsPath(normalPath);
  fs::path resolved = given.root_path();
  bool onDisk = true;
  std::error_code error;
  for (const auto& component : given.relative_path()) {
    // The exact spelling wins over one that differs in case. symlink_status looks at the link
    // itself, so a link whose target is gone still counts as present.
    if (onDisk && !fs::exists(fs::symlink_status(resolved / component, error))) {
      // Stays false when the scan finds no match, and then the remaining components are appended
      // without asking the disk.
      onDisk = false;
      const std::string wanted = FoldCase(Utf8Of(component));
      for (const auto& entry : fs::directory_iterator(resolved, error)) {
        if (FoldCase(Utf8Of(entry.path().filename())) == wanted) {
          resolved = entry.path();
          onDisk = true;
          break;
        }
      }
      if (onDisk) continue;
    }
    resolved /= component;
  }
  return NormalPath(Utf8Of(resolved));
}

}  // namespace updater::platform::sim
