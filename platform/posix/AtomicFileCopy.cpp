#include "platform/posix/AtomicFileCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace updater::platform {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now, reporting the error a delayed write may only show here.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Each step is tried until the kernel says it cannot do it for this pair of
// files (another file system, an old kernel); real failures end the copy.
bool CanFallBack(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == EBADF;
}

bool CopyByReadWrite(int from, int to, off_t offset) {
  if (lseek(from, offset, SEEK_SET) < 0) return false;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += put;
    }
  }
}

bool CopyContents(int from, int to, off_t size) {
  off_t copied = 0;
  bool kernelCopy = true;
  while (kernelCopy && copied < size) {
    const ssize_t moved =
        copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(size - copied), 0);
    if (moved > 0) {
      copied += moved;
    } else if (moved == 0) {
      break;  // the source became shorter; the rest is read below
    } else if (CanFallBack(errno)) {
      kernelCopy = false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  if (kernelCopy && copied >= size) return CopyByReadWrite(from, to, copied);  // a grown file
  for (bool sendFile = true; sendFile && copied < size;) {
    off_t offset = copied;
    const ssize_t moved = sendfile(to, from, &offset, static_cast<std::size_t>(size - copied));
    if (moved > 0) {
      copied += moved;
    } else if (moved == 0) {
      break;
    } else if (CanFallBack(errno)) {
      sendFile = false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  if (lseek(to, copied, SEEK_SET) < 0) return false;
  return CopyByReadWrite(from, to, copied);
}

std::string FolderOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  return cut == 0 ? "/" : path.substr(0, cut);
}

std::string NameOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A new file beside the target, hidden by its leading dot.
int CreateTemporaryBeside(const std::string& target, std::string& temporaryPath) {
  static std::mt19937_64 random{std::random_device{}()};
  const std::string prefix = FolderOf(target) + "/." + NameOf(target) + ".copy-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = prefix + std::to_string(random() % 1000000000u);
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool RenameIntoPlace(const std::string& temporary, const std::string& target, bool failIfExists) {
  if (!failIfExists) return rename(temporary.c_str(), target.c_str()) == 0;
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: a hard link never replaces.
  if (link(temporary.c_str(), target.c_str()) != 0) return false;
  unlink(temporary.c_str());
  return true;
}

}  // namespace

bool CopyFileAtomically(const std::string& from, const std::string& to, bool failIfExists) {
  // Not blocking, so that a pipe given as the source is refused rather than
  // waited on; a regular file reads the same either way.
  FileDescriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat sourceInfo {};
  if (!source.ok() || fstat(source.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
    return false;
  }
  struct stat targetInfo {};
  if (lstat(to.c_str(), &targetInfo) == 0) {
    if (failIfExists || S_ISDIR(targetInfo.st_mode)) return false;
    // Copying a file onto itself would end with an empty file on Windows
    // too; refuse it instead.
    if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
      return false;
    }
  }

  std::string temporaryPath;
  FileDescriptor temporary(CreateTemporaryBeside(to, temporaryPath));
  if (!temporary.ok()) return false;
  const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  const bool written = CopyContents(source.get(), temporary.get(), sourceInfo.st_size) &&
                       fchmod(temporary.get(), sourceInfo.st_mode & 07777) == 0 &&
                       futimens(temporary.get(), times) == 0;
  if (!temporary.Close() || !written || !RenameIntoPlace(temporaryPath, to, failIfExists)) {
    unlink(temporaryPath.c_str());
    return false;
  }
  return true;
}

}  // namespace updater::platform
