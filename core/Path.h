#pragma once

#include <string>
#include <string_view>

namespace updater {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Joins two path parts, adding the separator only when the left part does
// not already end with one.
std::string JoinPath(const std::string& left, const std::string& right);

// True when the text ends with the platform's path separator.
bool EndsWithSeparator(const std::string& path);

// The path with one trailing separator added when it has none.
std::string WithTrailingSeparator(const std::string& path);

// The path without its trailing separators; a lone separator stays.
std::string WithoutTrailingSeparator(std::string path);

// True when the path is the folder or lies inside it, both written the same
// way (compared as they are: letter case counts); either separator, "/" or
// "\", ends a folder's name. The folder is not empty.
bool IsSameOrInside(std::string_view path, std::string_view folder);

}  // namespace updater
