#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace updater::testsupport {

// A fresh folder under the system's temporary folder, removed with its
// contents at the end. Open to every user, so that the Firebird server
// (user firebird) can create and open databases in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "velmora-test-") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot create a temporary folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
    std::filesystem::permissions(path_, std::filesystem::perms::all);
  }
  ~TempFolder() {
    // A test may have left folders read-only; links are left as they are,
    // never followed out of the folder.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string In(const std::string& name) const { return path_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(In(name), std::ios::binary | std::ios::trunc) << bytes;
    return In(name);
  }

 private:
  std::string path_;
};

}  // namespace updater::testsupport
