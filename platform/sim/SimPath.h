#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/Text.h"

namespace updater::platform::sim {

// Paths are UTF-8 inside the program; these cross to the file-system
// library, which takes the system's narrow code page on Windows.
std::filesystem::path FsPath(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// The lexically normal form of an absolute path, without a trailing
// separator except at the root: the key under which the simulated machine
// keeps what it knows about a file.
std::string NormalPath(std::string_view absolutePath);

// The path against the folder when it is relative, in normal form.
std::string NormalPathFrom(std::string_view folder, std::string_view path);

// The text with its Latin and Cyrillic letters upper-cased, as NTFS
// compares file names; other characters stay as they are.
std::string FoldCase(std::string_view utf8);

// The normal path spelled as the disk spells it: each component that
// exists under another letter case takes the disk's spelling; from the
// first component that does not exist on, the rest stays as given.
std::string ResolveCase(std::string_view normalPath);

}  // namespace updater::platform::sim
