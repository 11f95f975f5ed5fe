#include "platform/posix/TreeFlush.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string_view>

namespace updater::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Not blocking, so that a pipe put in a file's place cannot hang the walk.
constexpr int kFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The open call's failure for a name that is no longer what the listing
// said: removed, or swapped for a link or for something else.
bool Vanished(int error) { return error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO; }

// Closes fd keeping errno, which tells why the walk stopped.
void CloseKeepingError(int fd) {
  const int error = errno;
  close(fd);
  errno = error;
}

using Visit = std::function<bool(int fd)>;

// Calls file with each regular file below a folder and, where given, folder
// with each folder after everything inside it.
struct Walk {
  Visit file;
  Visit folder;

  // Takes the open folder and closes it.
  bool Inside(int folderFd) {
    DIR* listing = fdopendir(folderFd);
    if (listing == nullptr) {
      CloseKeepingError(folderFd);
      return false;
    }
    bool ok = true;
    for (;;) {
      errno = 0;
      const dirent* item = readdir(listing);
      if (item == nullptr) {
        ok = errno == 0;
        break;
      }
      if (!Entry(dirfd(listing), *item)) {
        ok = false;
        break;
      }
    }
    if (ok && folder) ok = folder(dirfd(listing));
    const int error = errno;
    closedir(listing);
    errno = error;
    return ok;
  }

  bool Entry(int folderFd, const dirent& item) {
    const std::string_view name = item.d_name;
    if (name == "." || name == "..") return true;
    unsigned char type = item.d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (fstatat(folderFd, item.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return Vanished(errno);
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    // A link is never followed; pipes, sockets and devices hold nothing to
    // write through.
    if (type != DT_DIR && type != DT_REG) return true;
    const int fd = openat(folderFd, item.d_name, type == DT_DIR ? kFolderFlags : kFileFlags);
    if (fd < 0) return Vanished(errno);
    if (type == DT_DIR) return Inside(fd);
    // What was listed as a file may have been swapped for a folder or a pipe.
    struct stat info {};
    const bool ok = fstat(fd, &info) == 0 && (!S_ISREG(info.st_mode) || file(fd));
    CloseKeepingError(fd);
    return ok;
  }
};

// A walk over the tree of an open folder that leaves that descriptor open:
// it lists through a new one, with a reading position of its own.
bool WalkTree(int folder, Walk walk) {
  const int listing = openat(folder, ".", kFolderFlags);
  return listing >= 0 && walk.Inside(listing);
}

}  // namespace

bool FlushTreeFileByFile(int folder) {
  // Writeback of every file is started before the first file is waited
  // for, so that the disk writes them all in one go and a journaling file
  // system commits them together: each fsync then mostly finds its data
  // and its metadata on the disk already, where fsyncs alone would wait for
  // one journal commit after another.
  const Walk starting{[](int fd) {
                        // Only a head start: the fsync after it is what counts.
                        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                        return true;
                      },
                      {}};
  const auto flush = [](int fd) { return fsync(fd) == 0; };
  if (!WalkTree(folder, starting) || !WalkTree(folder, Walk{flush, flush})) return false;
  // The tree's own entry, as a file's flush writes the file's.
  const int parent = openat(folder, "..", kFolderFlags);
  if (parent < 0) return false;
  const bool flushed = fsync(parent) == 0;
  CloseKeepingError(parent);
  return flushed;
}

}  // namespace updater::platform
