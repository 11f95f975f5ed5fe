#include "platform/posix/PosixFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Text.h"
#include "platform/posix/AtomicFileCopy.h"
#include "platform/posix/CallersFiles.h"
#include "platform/posix/DescriptorHandle.h"
#include "platform/posix/DescriptorPath.h"
#include "platform/posix/MountTable.h"
#include "platform/posix/PosixAttributes.h"
#include "platform/posix/PosixError.h"
#include "platform/posix/TreeFlush.h"

namespace updater::platform {
namespace {

std::string CurrentFolderOrRoot() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string BaseName(const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparators(path);
  const auto cut = trimmed.find_last_of('/');
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

std::optional<std::string> Canonical(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The canonical form of the path, or of its nearest existing parent with the
// missing rest appended, for paths that do not exist yet.
std::string CanonicalOfNearestExisting(const std::string& fullPath) {
  std::string existing = WithoutTrailingSeparators(fullPath);
  std::string rest;
  for (;;) {
    if (auto canonical = Canonical(existing)) {
      if (rest.empty()) return *canonical;
      return (*canonical == "/" ? std::string() : *canonical) + rest;
    }
    const auto cut = existing.find_last_of('/');
    if (cut == std::string::npos || existing == "/") return fullPath;
    rest = existing.substr(cut) + rest;
    existing = cut == 0 ? "/" : existing.substr(0, cut);
  }
}

// Whole-file reads and writes never block: a pipe in the place of a file
// fails at once instead of hanging the updater.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  std::string content;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (ok) bytes = std::move(content);
  return ok;
}

// Fails the call for a reason the system itself did not give, so that
// LastError tells it as it tells the system's own.
bool Refuse(int error) {
  errno = error;
  return false;
}

std::vector<MountEntry> ReadMounts() {
  std::string text;
  if (!ReadWholeFile("/proc/self/mountinfo", text)) return {};
  return ParseMountInfo(text);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool WriteAndClose(int fd, const std::string& bytes) {
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes);
  return close(fd) == 0 && written;
}

// Keeps the view alive; the file system hands it to the checks meanwhile.
class PosixHoldersSnapshot : public HoldersSnapshot {
 public:
  explicit PosixHoldersSnapshot(std::shared_ptr<const OpenFileHolders> holders)
      : holders_(std::move(holders)) {}

 private:
  std::shared_ptr<const OpenFileHolders> holders_;
};

bool HasProgramExtension(const std::string& path) {
  const std::string name = BaseName(path);
  return name.size() > 4 && UpperLatin(name.substr(name.size() - 4)) == ".EXE";
}

}  // namespace

std::string NormalisePath(const std::string& path, const std::string& currentFolder) {
  if (path.empty()) return std::string();
  const std::string absolute = path[0] == '/' ? path : currentFolder + "/" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= absolute.size()) {
    auto end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const auto& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  const bool trailing = absolute.back() == '/' ||
                        (absolute.size() >= 2 && absolute.compare(absolute.size() - 2, 2, "/.") == 0) ||
                        (absolute.size() >= 3 && absolute.compare(absolute.size() - 3, 3, "/..") == 0);
  return trailing ? result + "/" : result;
}

bool PosixFileSystem::OwnedByCaller(const std::string& path) {
  struct stat entry {};
  return lstat(path.c_str(), &entry) == 0 && !S_ISLNK(entry.st_mode) && IsCallersOwn(entry);
}

std::string PosixFileSystem::FullPath(const std::string& path) {
  if (path.empty()) return std::string();
  return NormalisePath(path, path[0] == '/' ? std::string("/") : CurrentFolderOrRoot());
}

std::string PosixFileSystem::VolumeRoot(const std::string& path) {
  const std::string full = FullPath(path);
  if (full.empty()) return std::string();
  const std::vector<MountEntry> mounts = ReadMounts();
  const MountEntry* mount = FindHoldingMount(mounts, CanonicalOfNearestExisting(full));
  if (mount == nullptr) return std::string();
  return mount->mountPoint == "/" ? "/" : mount->mountPoint + "/";
}

DriveType PosixFileSystem::GetDriveType(const std::string& root) {
  if (root.empty() || root[0] != '/') return kDriveNoRootDir;
  const std::string point = WithoutTrailingSeparators(NormalisePath(root, "/"));
  const std::vector<MountEntry> mounts = ReadMounts();
  if (mounts.empty()) return kDriveUnknown;
  const MountEntry* found = nullptr;
  for (const auto& mount : mounts) {
    if (mount.mountPoint == point) found = &mount;  // the last one is on top
  }
  if (found == nullptr) return kDriveNoRootDir;
  return ClassifyMount(*found, IsRemovableBlockDevice(found->deviceMajor, found->deviceMinor));
}

bool PosixFileSystem::GetDiskFreeSpace(const std::string& folder, DiskSpace& space) {
  struct statvfs info {};
  if (folder.empty() || statvfs(folder.c_str(), &info) != 0) return false;
  const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  space.availableToCaller = static_cast<std::uint64_t>(info.f_bavail) * unit;
  space.totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
  space.totalFreeBytes = static_cast<std::uint64_t>(info.f_bfree) * unit;
  return true;
}

bool PosixFileSystem::EntryExists(const std::string& path, EntryKind kind) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) != 0) == (kind == EntryKind::Folder);
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListFolder(const std::string& folder) {
  return ListFolderAt(AT_FDCWD, folder);
}

bool PosixFileSystem::CreateFolderTree(const std::string& path) {
  const std::string full = FullPath(path);
  if (full.empty()) return false;
  std::size_t at = 1;
  while (at <= full.size()) {
    auto end = full.find('/', at);
    if (end == std::string::npos) end = full.size();
    const std::string prefix = full.substr(0, end);
    if (mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && FolderExists(prefix))) {
      return false;
    }
    at = end + 1;
  }
  return FolderExists(full);
}

bool PosixFileSystem::DeleteFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return Refuse(EISDIR);
  if (!S_ISLNK(info.st_mode) && IsFileHeld(path, true)) return Refuse(EBUSY);
  return unlink(path.c_str()) == 0;
}

bool PosixFileSystem::MoveFile(const std::string& from, const std::string& to) {
  struct stat info {};
  if (from.empty() || to.empty()) return Refuse(ENOENT);
  if (lstat(from.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) {
    const auto canonical = Canonical(from);
    if (!canonical) return false;
    if (Holders()->HoldsInside(*canonical)) return Refuse(EBUSY);
  }
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without no-replace renames: check, then rename.
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) return Refuse(EEXIST);
  return rename(from.c_str(), to.c_str()) == 0;
}

bool PosixFileSystem::FolderInUse(const std::string& folder) {
  struct stat info {};
  if (folder.empty() || lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  const auto canonical = Canonical(folder);
  return canonical && Holders()->HoldsFile(*canonical);
}

// A symbolic link's attributes are its own (never read-only), not its
// target's: a link in the installation may point anywhere.
std::uint32_t PosixFileSystem::GetAttributes(const std::string& path) {
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return kInvalidAttributes;
  return AttributesOf(BaseName(path), info);
}

bool PosixFileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  struct stat info {};
  if (path.empty()) return Refuse(ENOENT);
  if (lstat(path.c_str(), &info) != 0) return false;
  const std::uint32_t current = AttributesOf(BaseName(path), info);
  // The name decides hidden, so a request to change it cannot be honoured and
  // fails. Clearing read-only still happens: the callers that clear both
  // (the forced copy, the tree delete) need the file writable, and on Windows
  // hidden does not stand in their way. Anything else fails changing nothing.
  const bool hiddenKept = (current & kAttributeHidden) == (attributes & kAttributeHidden);
  const bool makesWritable = (attributes & kAttributeReadOnly) == 0;
  if (!hiddenKept && !makesWritable) return Refuse(EINVAL);
  bool readOnlyDone = true;
  if (S_ISLNK(info.st_mode)) {
    // A link has no permissions of its own to make read-only.
    readOnlyDone = makesWritable;
  } else if (!S_ISDIR(info.st_mode) &&
             (current & kAttributeReadOnly) != (attributes & kAttributeReadOnly)) {
    const mode_t mode = makesWritable ? (info.st_mode & 07777) | S_IWUSR
                                      : (info.st_mode & 07777 & ~static_cast<mode_t>(0222));
    readOnlyDone = chmod(path.c_str(), mode) == 0;
  }
  if (!readOnlyDone) return false;
  return hiddenKept || Refuse(EINVAL);
}

bool PosixFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (from.empty() || to.empty()) return Refuse(ENOENT);
  return CopyFileAtomically(from, to, failIfExists);
}

Handle PosixFileSystem::OpenExclusive(const std::string& path) {
  if (path.empty()) return kNoHandle;
  // Not blocking, so that opening a pipe cannot hang.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return kNoHandle;
  struct stat info {};
  // The descriptor is opened first, so a holder that appears during the scan
  // still meets the lock; another updater holding the lock is refused too.
  const bool exclusive = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         flock(fd, LOCK_EX | LOCK_NB) == 0;
  struct stat own {};
  if (!exclusive || IsFileHeld(path, lstat(path.c_str(), &own) == 0 && !S_ISLNK(own.st_mode))) {
    close(fd);
    Refuse(S_ISREG(info.st_mode) ? EBUSY : EINVAL);
    return kNoHandle;
  }
  return ToHandle(fd);
}

std::optional<std::uint64_t> PosixFileSystem::FileSize(Handle file) {
  struct stat info {};
  if (file == kNoHandle || fstat(ToDescriptor(file), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

void PosixFileSystem::CloseFile(Handle file) {
  if (file != kNoHandle) close(ToDescriptor(file));
}

Handle PosixFileSystem::LockFile(const std::string& path) {
  if (path.empty()) return kNoHandle;
  // flock needs no more than a descriptor for reading: a lock file other
  // users may open is one they may hold and so keep every updater away.
  const int fd = OpenCallersFile(path, O_RDWR, 0600);
  if (fd < 0) return kNoHandle;
  // flock locks belong to the open file description, so a second open in
  // this process meets the lock as another process would. A lock file left
  // open to others by an older updater is closed to them from now on.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      ((info.st_mode & 07777) != 0600 && fchmod(fd, 0600) != 0) || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    close(fd);
    errno = error;
    return kNoHandle;
  }
  return ToHandle(fd);
}

bool PosixFileSystem::FlushFolderTree(const std::string& folder) {
  // Opened as a walk's top, which a link, also one named with a trailing
  // separator, cannot be.
  const Handle top = OpenFolder(folder);
  if (top == kNoHandle) return false;
  const int fd = ToDescriptor(top);
  // Where one write-through of the whole file system reaches the disk, it
  // costs about what one file's does, where a tree of many files flushed
  // one by one would wait for the journal once per file. Elsewhere (FUSE,
  // where the kernel keeps syncfs from the file system) each file and
  // folder goes on its own. The mount is found by where the open folder
  // is, not by the path, which may lead elsewhere by now.
  const MountEntry* mount = nullptr;
  const std::vector<MountEntry> mounts = ReadMounts();
  if (const std::string path = DescriptorPath(fd); !path.empty()) mount = FindHoldingMount(mounts, path);
  const bool flushed = mount != nullptr && SyncfsReachesTheDisk(mount->fileSystemType)
                           ? syncfs(fd) == 0
                           : FlushTreeFileByFile(fd);
  const int error = errno;
  close(fd);
  errno = error;
  return flushed;
}

bool PosixFileSystem::FlushFile(const std::string& path) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool flushed = fsync(fd) == 0;
  close(fd);
  if (!flushed) return false;
  // The new entry itself is only safe once its folder is written through.
  const auto slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int folderFd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (folderFd < 0) return false;
  const bool folderFlushed = fsync(folderFd) == 0;
  close(folderFd);
  return folderFlushed;
}

std::unique_ptr<HoldersSnapshot> PosixFileSystem::SnapshotHolders() {
  auto holders = snapshot_.lock();
  if (!holders) {
    holders = std::make_shared<const OpenFileHolders>(OpenFileHolders::Take());
    snapshot_ = holders;
  }
  return std::make_unique<PosixHoldersSnapshot>(std::move(holders));
}

std::shared_ptr<const OpenFileHolders> PosixFileSystem::Holders() {
  if (auto holders = snapshot_.lock()) return holders;
  return std::make_shared<const OpenFileHolders>(OpenFileHolders::Take());
}

bool PosixFileSystem::IsFileHeld(const std::string& path, bool nameIsTheFiles) {
  const auto holders = Holders();
  // Where the name is the file's own (no link), only a held path ending in
  // it can be the file's, and resolving the path is spared for other names.
  if (nameIsTheFiles && !holders->MayHoldFileNamed(BaseName(path))) return false;
  return IsFileHeld(*holders, path);
}

bool PosixFileSystem::IsFileHeld(const OpenFileHolders& holders, const std::string& path) {
  const auto canonical = Canonical(path);
  return !canonical || holders.HoldsFile(*canonical);
}

SystemError PosixFileSystem::LastError() {
  const int error = errno;
  if (auto refusal = ForeignFileRefusal(error)) return *refusal;
  return PosixError(error);
}

bool PosixFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  return ReadWholeFile(path, bytes);
}

bool PosixFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  if (path.empty()) return Refuse(ENOENT);
  // Windows runs any ".exe" it is given; here such a file needs the right
  // to. The program files written here are read and run by every user of
  // the installation, but no other user may change them.
  const mode_t mode = HasProgramExtension(path) ? 0755 : 0644;
  const int fd = OpenCallersFile(path, O_WRONLY, mode);
  if (fd < 0) return false;
  struct stat info {};
  // A read-only file refuses writes even to an administrator, as on Windows.
  // Emptied only now: opening with O_TRUNC would empty any file before it
  // was judged.
  const int refusal = fstat(fd, &info) != 0           ? errno
                      : !S_ISREG(info.st_mode)        ? EINVAL
                      : (info.st_mode & S_IWUSR) == 0 ? EACCES
                      : ftruncate(fd, 0) != 0         ? errno
                                                      : 0;
  if (refusal != 0) {
    close(fd);
    return Refuse(refusal);
  }
  return WriteAndClose(fd, bytes);
}

bool PosixFileSystem::AppendFile(const std::string& path, const std::string& bytes) {
  // Appending needs the file to exist, as a log whose file was removed must
  // notice it.
  if (path.empty()) return Refuse(ENOENT);
  return WriteAndClose(OpenCallersFile(path, O_WRONLY | O_APPEND, std::nullopt), bytes);
}

}  // namespace updater::platform
