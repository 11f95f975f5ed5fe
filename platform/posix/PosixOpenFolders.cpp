// The operations on names inside open folders, which keep a tree walk inside
// its tree whatever is renamed or swapped for a link while it runs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/AtomicFileCopy.h"
#include "platform/posix/DescriptorHandle.h"
#include "platform/posix/DescriptorPath.h"
#include "platform/posix/PosixAttributes.h"
#include "platform/posix/PosixFileSystem.h"

namespace updater::platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool Refuse(int error) {
  errno = error;
  return false;
}

// A name, not a path: a separator or a dot name would lead out of the folder.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Handle Opened(int fd) { return fd < 0 ? kNoHandle : ToHandle(fd); }

}  // namespace

Handle PosixFileSystem::OpenFolder(const std::string& path) {
  // A trailing separator would make the system follow a link at the end.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty()) return Refuse(ENOENT), kNoHandle;
  return Opened(open(trimmed.c_str(), kFolderFlags));
}

Handle PosixFileSystem::OpenFolderIn(Handle folder, const std::string& name) {
  if (!IsPlainName(name)) return Refuse(EINVAL), kNoHandle;
  return Opened(openat(ToDescriptor(folder), name.c_str(), kFolderFlags));
}

void PosixFileSystem::CloseFolder(Handle folder) {
  if (folder != kNoHandle) close(ToDescriptor(folder));
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListOpenFolder(Handle folder) {
  return ListFolderAt(ToDescriptor(folder), ".");
}

bool PosixFileSystem::DeleteFileIn(Handle folder, const std::string& name) {
  if (!IsPlainName(name)) return Refuse(EINVAL);
  const int fd = ToDescriptor(folder);
  // A name no other process holds goes with the one call rm makes: the
  // system itself refuses a folder there (EISDIR) and takes a link as the
  // link. Looking first at each of a tree's thousands of files would cost
  // as much CPU as deleting them.
  const auto holders = Holders();
  if (holders->MayHoldFileNamed(name)) {
    struct stat info {};
    if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(info.st_mode)) return Refuse(EISDIR);
    // The sharing checks know other processes' files by path.
    if (!S_ISLNK(info.st_mode) && IsFileHeld(*holders, DescriptorPath(fd) + "/" + name)) return Refuse(EBUSY);
  }
  return unlinkat(fd, name.c_str(), 0) == 0;
}

bool PosixFileSystem::RemoveFolderIn(Handle folder, const std::string& name) {
  if (!IsPlainName(name)) return Refuse(EINVAL);
  return unlinkat(ToDescriptor(folder), name.c_str(), AT_REMOVEDIR) == 0;
}

bool PosixFileSystem::CreateFolderIn(Handle folder, const std::string& name) {
  if (!IsPlainName(name)) return Refuse(EINVAL);
  return mkdirat(ToDescriptor(folder), name.c_str(), 0700) == 0;
}

bool PosixFileSystem::CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                                 const std::string& toName, const CopiedBytes& progress) {
  if (!IsPlainName(fromName) || !IsPlainName(toName)) return Refuse(EINVAL);
  return CopyFileAtomically(FileAt{ToDescriptor(fromFolder), fromName},
                            FileAt{ToDescriptor(toFolder), toName}, false, progress);
}

bool PosixFileSystem::ShareFolderWithOwnerOf(Handle folder, const std::string& file) {
  struct stat owner {};
  return stat(file.c_str(), &owner) == 0 &&
         fchown(ToDescriptor(folder), owner.st_uid, owner.st_gid) == 0 &&
         fchmod(ToDescriptor(folder), 0770) == 0;
}

bool PosixFileSystem::CopyFolderOwnership(Handle from, Handle to) {
  struct stat source {};
  return fstat(ToDescriptor(from), &source) == 0 && CopyOwnershipAndMode(ToDescriptor(to), source);
}

}  // namespace updater::platform
