/*
 * Describes folder entries in terms of Windows attributes, taken from their names and stat data.
 * ListFolderAt returns nullopt when the folder cannot be opened, but an empty list for an empty
 * folder.
 */
#include "platform/posix/PosixAttributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace updater::platform {
namespace {

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

}  // namespace

std::uint32_t AttributesOf(const std::string& name, const struct stat& info) {
  std::uint32_t attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= kAttributeDirectory;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  if (IsHiddenName(name)) attributes |= kAttributeHidden;
  return attributes;
}

std::optional<std::vector<FolderEntry>> ListFolderAt(int folder, const std::string& name) {
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds, so here it must still be closed
    // by hand.
    close(fd);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  while (const dirent* item = readdir(dir)) {
    const std::string entryName = item->d_name;
    if (entryName == "." || entryName == "..") continue;
    struct stat info {};
    // The lookup goes through the open folder, so it stays in the same folder even if that is
    // renamed meanwhile.
    if (fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // just removed
    FolderEntry entry;
    entry.name = entryName;
    entry.isLink = S_ISLNK(info.st_mode);
    entry.isFolder = S_ISDIR(info.st_mode);
    entry.attributes = AttributesOf(entryName, info);
    entry.size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    entries.push_back(std::move(entry));
  }
  // This closes fd as well.
  closedir(dir);
  return entries;
}

}  // namespace updater::platform
