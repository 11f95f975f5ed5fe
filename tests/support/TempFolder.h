#pragma once

// Temporary folders for the tests, on Linux and on Windows alike.

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/Utf8Paths.h"

namespace updater::testsupport {

// A new empty folder in parent whose name is prefix and a random ending.
// Open to every user, so that the Firebird server (user firebird) can
// create and open databases in it, and sticky, as /tmp is, so that no user
// renames what another made there: the updater works on no program folder
// where other users may.
inline std::filesystem::path MakeTemporaryFolder(
    const std::string& prefix,
    const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
  namespace fs = std::filesystem;
  const std::string stem = prefix.empty() || prefix.back() == '-' ? prefix : prefix + "-";
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder = parent / Utf8Path(stem + std::to_string(entropy()));
    // Made here and now, never one that someone else made first.
    if (fs::create_directory(folder)) {
      fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
      return folder;
    }
  }
  throw std::runtime_error("cannot create a temporary folder in " + PathUtf8(parent));
}

// Removes a tree, giving back first the permissions a test took away: Linux
// will not empty a folder without write permission, Windows will not delete
// a read-only file. Links are removed, never followed out of the tree.
inline void RemoveTree(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (auto entry = fs::recursive_directory_iterator(root, ignored);
       !ignored && entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
    if (entry->is_symlink(ignored)) continue;
    if (entry->is_directory(ignored)) {
      fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
#ifdef _WIN32
    else {
      fs::permissions(entry->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
#endif
  }
  fs::remove_all(root, ignored);
}

// A fresh temporary folder (MakeTemporaryFolder), removed with everything
// in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "velmora-test-",
                      const std::filesystem::path& parent = std::filesystem::temp_directory_path())
      : path_(MakeTemporaryFolder(prefix, parent)) {}
  ~TempFolder() { RemoveTree(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Utf8() const { return PathUtf8(path_); }
  // The UTF-8 path of name (which may hold "/") in the folder.
  std::string In(const std::string& name) const { return Utf8() + "/" + name; }
  // Writes the bytes into name in the folder; the file's UTF-8 path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Utf8Path(In(name)), std::ios::binary | std::ios::trunc) << bytes;
    return In(name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace updater::testsupport
