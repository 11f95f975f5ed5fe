#include "platform/posix/AtomicFileCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// The bytes of one copy so far, told on as the file system's contract asks.
// A kernel call is asked for at most a step while someone listens, so that a
// large file is told in steps; otherwise for all that is left, in one call.
class CopiedCount {
 public:
  explicit CopiedCount(const FileSystem::CopiedBytes& progress) : progress_(progress) {}

  off_t bytes() const { return bytes_; }
  std::size_t Ask(off_t size) const {
    const auto left = static_cast<std::uint64_t>(size - bytes_);
    return static_cast<std::size_t>(progress_ ? std::min(left, FileSystem::kCopyProgressStep) : left);
  }
  void Add(ssize_t moved) {
    bytes_ += moved;
    if (progress_ && static_cast<std::uint64_t>(bytes_ - told_) >= FileSystem::kCopyProgressStep) Tell();
  }
  void Complete() {
    if (progress_ && (!toldAny_ || told_ != bytes_)) Tell();
  }

 private:
  // The copy cannot clean up after a listener that throws.
  void Tell() noexcept {
    told_ = bytes_;
    toldAny_ = true;
    progress_(static_cast<std::uint64_t>(bytes_));
  }

  const FileSystem::CopiedBytes& progress_;
  off_t bytes_ = 0;
  off_t told_ = 0;
  bool toldAny_ = false;
};

bool CopyByReadWrite(int from, int to, CopiedCount& count) {
  if (lseek(from, count.bytes(), SEEK_SET) < 0) return false;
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
    count.Add(got);
  }
}

bool CopyAll(int from, int to, off_t size, CopiedCount& count) {
  bool kernelCopy = true;
  while (kernelCopy && count.bytes() < size) {
    const ssize_t moved = copy_file_range(from, nullptr, to, nullptr, count.Ask(size), 0);
    if (moved > 0) {
      count.Add(moved);
    } else if (moved == 0) {
      break;  // the source became shorter; the rest is read below
    } else if (CanFallBack(errno)) {
      kernelCopy = false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  if (kernelCopy && count.bytes() >= size) return CopyByReadWrite(from, to, count);  // a grown file
  for (bool sendFile = true; sendFile && count.bytes() < size;) {
    off_t offset = count.bytes();
    const ssize_t moved = sendfile(to, from, &offset, count.Ask(size));
    if (moved > 0) {
      count.Add(moved);
    } else if (moved == 0) {
      break;
    } else if (CanFallBack(errno)) {
      sendFile = false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  if (lseek(to, count.bytes(), SEEK_SET) < 0) return false;
  return CopyByReadWrite(from, to, count);
}

bool CopyContents(int from, int to, off_t size, const FileSystem::CopiedBytes& progress) {
  CopiedCount count(progress);
  if (!CopyAll(from, to, size, count)) return false;
  count.Complete();
  return true;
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

// A name beside the target, hidden by its leading dot, for the copy to be
// made under before it takes the target's place.
std::string TemporaryNameBeside(const std::string& target, const char* kind) {
  static std::mt19937_64 random{std::random_device{}()};
  return FolderOf(target) + "/." + NameOf(target) + kind + std::to_string(random() % 1000000000u);
}

int CreateTemporaryBeside(const FileAt& target, std::string& temporaryPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = TemporaryNameBeside(target.name, ".copy-");
    const int fd = openat(target.folder, temporaryPath.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool RenameIntoPlace(int folder, const std::string& temporary, const std::string& target,
                     bool failIfExists) {
  if (!failIfExists) return renameat(folder, temporary.c_str(), folder, target.c_str()) == 0;
  if (renameat2(folder, temporary.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without no-replace renames: a hard link never replaces.
  if (linkat(folder, temporary.c_str(), folder, target.c_str(), 0) != 0) return false;
  unlinkat(folder, temporary.c_str(), 0);
  return true;
}


// A link is copied as the link: its text, owner and times, never what it
// points to, which may lie outside the tree being copied.
bool CopyLinkAtomically(const FileAt& from, const struct stat& sourceInfo, const FileAt& to,
                        bool failIfExists) {
  char text[PATH_MAX];
  const ssize_t length = readlinkat(from.folder, from.name.c_str(), text, sizeof text - 1);
  if (length < 0) return false;
  text[length] = '\0';

  std::string temporaryPath;
  bool created = false;
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    temporaryPath = TemporaryNameBeside(to.name, ".link-");
    created = symlinkat(text, to.folder, temporaryPath.c_str()) == 0;
    if (!created && errno != EEXIST) return false;
  }
  if (!created) return false;
  // A link's own mode means nothing; its owner is kept as a file's is.
  const char* temporary = temporaryPath.c_str();
  static_cast<void>(
      fchownat(to.folder, temporary, sourceInfo.st_uid, sourceInfo.st_gid, AT_SYMLINK_NOFOLLOW) == 0 ||
      fchownat(to.folder, temporary, static_cast<uid_t>(-1), sourceInfo.st_gid, AT_SYMLINK_NOFOLLOW) == 0);
  const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  if (utimensat(to.folder, temporary, times, AT_SYMLINK_NOFOLLOW) != 0 ||
      !RenameIntoPlace(to.folder, temporaryPath, to.name, failIfExists)) {
    unlinkat(to.folder, temporary, 0);
    return false;
  }
  return true;
}

// What stands at the target path may be replaced by the copy of source.
bool MayReplaceTarget(const FileAt& to, const struct stat& sourceInfo, bool failIfExists) {
  struct stat targetInfo {};
  if (fstatat(to.folder, to.name.c_str(), &targetInfo, AT_SYMLINK_NOFOLLOW) != 0) return true;
  // errno tells the refusal as the system would have told it.
  errno = S_ISDIR(targetInfo.st_mode) ? EISDIR : EEXIST;
  if (failIfExists || S_ISDIR(targetInfo.st_mode)) return false;
  // Copying a file onto itself would end with an empty file on Windows too;
  // refuse it instead.
  errno = EINVAL;
  return targetInfo.st_dev != sourceInfo.st_dev || targetInfo.st_ino != sourceInfo.st_ino;
}

}  // namespace

// The owner and group of the source where this process may give them (root
// may; others may give only a group they belong to), then the mode. The
// set-user-id and set-group-id bits stay only on a copy that has both the
// source's owner and its group: on anyone else's file they would hand the
// source's rights to that account.
bool CopyOwnershipAndMode(int fd, const struct stat& source) {
  // Failing both leaves the copy the process's own, the most it may make.
  static_cast<void>(fchown(fd, source.st_uid, source.st_gid) == 0 ||
                    fchown(fd, static_cast<uid_t>(-1), source.st_gid) == 0);
  struct stat copy {};
  if (fstat(fd, &copy) != 0) return false;
  mode_t mode = source.st_mode & 07777;
  if (copy.st_uid != source.st_uid || copy.st_gid != source.st_gid) mode &= ~(S_ISUID | S_ISGID);
  return fchmod(fd, mode) == 0;
}

bool CopyFileAtomically(const std::string& from, const std::string& to, bool failIfExists) {
  return CopyFileAtomically(FileAt{AT_FDCWD, from}, FileAt{AT_FDCWD, to}, failIfExists);
}

bool CopyFileAtomically(const FileAt& from, const FileAt& to, bool failIfExists,
                        const FileSystem::CopiedBytes& progress) {
  struct stat linkInfo {};
  if (fstatat(from.folder, from.name.c_str(), &linkInfo, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(linkInfo.st_mode)) {
    // Nor may the link replace the file it points to.
    struct stat pointedTo {};
    const bool pointsToTarget = fstatat(from.folder, from.name.c_str(), &pointedTo, 0) == 0 &&
                                !MayReplaceTarget(to, pointedTo, false);
    return !pointsToTarget && MayReplaceTarget(to, linkInfo, failIfExists) &&
           CopyLinkAtomically(from, linkInfo, to, failIfExists);
  }
  // Not blocking, so that a pipe given as the source is refused rather than
  // waited on; a regular file reads the same either way. Not following a
  // link either, should one have taken the file's place since the look above.
  FileDescriptor source(
      openat(from.folder, from.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat sourceInfo {};
  if (!source.ok() || fstat(source.get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) {
    return false;
  }
  if (!MayReplaceTarget(to, sourceInfo, failIfExists)) return false;

  const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
  // Where nothing stands at the target, there is nothing a failed copy could
  // lose: the copy is made in place, created exclusively, and removed when
  // it fails. That spares a rename per file, which a backup of a large
  // program tree would feel.
  struct stat targetInfo {};
  if (fstatat(to.folder, to.name.c_str(), &targetInfo, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    FileDescriptor fresh(
        openat(to.folder, to.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fresh.ok()) {
      const bool done = CopyContents(source.get(), fresh.get(), sourceInfo.st_size, progress) &&
                        CopyOwnershipAndMode(fresh.get(), sourceInfo) && futimens(fresh.get(), times) == 0;
      if (fresh.Close() && done) return true;
      unlinkat(to.folder, to.name.c_str(), 0);
      return false;
    }
    if (errno != EEXIST) return false;
    // Something appeared there meanwhile: replace it the careful way.
    if (!MayReplaceTarget(to, sourceInfo, failIfExists)) return false;
  }

  std::string temporaryPath;
  FileDescriptor temporary(CreateTemporaryBeside(to, temporaryPath));
  if (!temporary.ok()) return false;
  const bool written = CopyContents(source.get(), temporary.get(), sourceInfo.st_size, progress) &&
                       CopyOwnershipAndMode(temporary.get(), sourceInfo) &&
                       futimens(temporary.get(), times) == 0;
  if (!temporary.Close() || !written || !RenameIntoPlace(to.folder, temporaryPath, to.name, failIfExists)) {
    unlinkat(to.folder, temporaryPath.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace updater::platform
