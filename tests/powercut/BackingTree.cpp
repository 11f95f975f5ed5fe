/*
 * Lists, removes and writes within an open folder or file, with names looked up relative to a
 * descriptor instead of by full path. Removal is recursive: RemoveTreeAt hands itself to
 * ForEachName for a folder's children and then removes the emptied folder. Failed system calls end
 * as a thrown FsError that carries errno.
 */
#include "tests/powercut/BackingTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/powercut/FsError.h"

namespace powercut {

void ForEachName(int folderFd, const std::function<void(const std::string&)>& visit) {
  // The listing has a descriptor of its own, so that the caller's stays
  // where it is.
  const int listingFd = Checked(openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    // Saved first, since close may change errno; a failed fdopendir leaves the descriptor to the
    // caller.
    const int error = errno;
    close(listingFd);
    throw FsError{error};
  }
  // The names are gathered before any visit, so visit may remove entries without disturbing
  // readdir, and a throwing visit leaves no listing open.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  for (const auto& name : names) visit(name);
}

void RemoveTreeAt(int folderFd, const std::string& name) {
  struct stat info {};
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    throw FsError{errno};
  }
  if (!S_ISDIR(info.st_mode)) {
    Checked(unlinkat(folderFd, name.c_str(), 0));
    return;
  }
  // Another file system mounted below is never entered.
  struct stat folderInfo {};
  Checked(fstat(folderFd, &folderInfo));
  if (info.st_dev != folderInfo.st_dev) throw FsError{EXDEV};
  const int inner = Checked(
      openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  try {
    ForEachName(inner, [&](const std::string& child) { RemoveTreeAt(inner, child); });
  } catch (...) {
    close(inner);
    throw;
  }
  close(inner);
  Checked(unlinkat(folderFd, name.c_str(), AT_REMOVEDIR));
}

void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = pwrite(fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    // An interrupted write is tried again at the same place; a short one moves done forward and
    // the loop writes the rest.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw FsError{errno};
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace powercut
