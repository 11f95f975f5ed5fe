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

// In an open folder a name, not a path: a separator or a dot name would
// lead out of the folder. At the working folder the name is a path.
bool IsNameIn(Handle folder, const std::string& name) {
  return folder == kWorkingFolder ||
         (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);
}

// The folder a name is looked up in.
int DescriptorOf(Handle folder) { return folder == kWorkingFolder ? AT_FDCWD : ToDescriptor(folder); }

Handle Opened(int fd) { return fd < 0 ? kNoHandle : ToHandle(fd); }

}  // namespace

Handle PosixFileSystem::OpenFolderIn(Handle folder, const std::string& name) {
  if (!IsNameIn(folder, name)) return Refuse(EINVAL), kNoHandle;
  // A trailing separator of a path would make the system follow a link at
  // the end.
  std::string trimmed = name;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  return Opened(openat(DescriptorOf(folder), trimmed.c_str(), kFolderFlags));
}

void PosixFileSystem::CloseFolder(Handle folder) {
  if (folder != kNoHandle) close(ToDescriptor(folder));
}

std::optional<std::vector<FolderEntry>> PosixFileSystem::ListOpenFolder(Handle folder) {
  return ListFolderAt(ToDescriptor(folder), ".");
}

bool PosixFileSystem::DeleteFileIn(Handle folder, const std::string& name) {
  if (!IsNameIn(folder, name)) return Refuse(EINVAL);
  const int fd = DescriptorOf(folder);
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
    const std::string path = folder == kWorkingFolder ? name : DescriptorPath(fd) + "/" + name;
    if (!S_ISLNK(info.st_mode) && IsFileHeld(*holders, path)) return Refuse(EBUSY);
  }
  return unlinkat(fd, name.c_str(), 0) == 0;
}

bool PosixFileSystem::RemoveFolderIn(Handle folder, const std::string& name) {
  if (!IsNameIn(folder, name)) return Refuse(EINVAL);
  return unlinkat(DescriptorOf(folder), name.c_str(), AT_REMOVEDIR) == 0;
}

bool PosixFileSystem::CreateFolderIn(Handle folder, const std::string& name) {
  if (!IsNameIn(folder, name)) return Refuse(EINVAL);
  return mkdirat(DescriptorOf(folder), name.c_str(), 0700) == 0;
}

bool PosixFileSystem::CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                                 const std::string& toName, const CopiedBytes& progress) {
  if (!IsNameIn(fromFolder, fromName) || !IsNameIn(toFolder, toName)) return Refuse(EINVAL);
  return CopyFileAtomically(FileAt{DescriptorOf(fromFolder), fromName},
                            FileAt{DescriptorOf(toFolder), toName}, false, progress);
}

bool PosixFileSystem::ShareFolderWithOwnerOf(Handle folder, const std::string& file) {
  struct stat owner {};
  return stat(file.c_str(), &owner) == 0 && fchown(ToDescriptor(folder), owner.st_uid, owner.st_gid) == 0 &&
         fchmod(ToDescriptor(folder), 0770) == 0;
}

bool PosixFileSystem::CopyFolderOwnership(Handle from, Handle to) {
  struct stat source {};
  return fstat(ToDescriptor(from), &source) == 0 && CopyOwnershipAndMode(ToDescriptor(to), source);
}

}  // namespace updater::platform
