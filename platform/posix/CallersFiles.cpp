#include "platform/posix/CallersFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/HoldingFolder.h"
#include "platform/posix/OtherWriters.h"

namespace updater::platform {
namespace {

// Outside every value the kernel and the C library give errno, so that any
// later failing call of the system replaces it and a refusal is never told
// for another call's failure.
constexpr int kForeignFileError = 0x10000;

thread_local std::string refusalText;

int Refuse(const std::string& text) {
  refusalText = text;
  errno = kForeignFileError;
  return -1;
}

int RefuseOpenFile(int fd, const struct stat& entry) {
  close(fd);
  if (entry.st_uid != geteuid()) {
    return Refuse("Permission denied: the file belongs to user " + UserName(entry.st_uid));
  }
  return Refuse("Permission denied: users other than " + UserName(entry.st_uid) + " may change the file");
}

// O_NOFOLLOW fails the same way for a link at the name and for a loop of
// links on the way to it; only the first is the planted link to name.
int RefuseLinkOrFail(int folder, const std::string& name) {
  const int loop = errno;
  const int fd = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat entry {};
  const bool link = fd >= 0 && fstat(fd, &entry) == 0 && S_ISLNK(entry.st_mode);
  if (fd >= 0) close(fd);
  if (!link) {
    errno = loop;
    return -1;
  }
  return Refuse("Permission denied: the name is a symbolic link made by user " + UserName(entry.st_uid));
}

// The file in the folder that holds it; as OpenCallersFile.
int OpenCallersFileIn(int folder, const std::string& name, int access, std::optional<mode_t> createMode) {
  const int flags = access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
  // Another user may remove and plant the name between the two opens; a few
  // rounds settle an honest race, and a user who keeps racing gets a failure.
  for (int round = 0; round < 3; ++round) {
    if (createMode) {
      const int created = openat(folder, name.c_str(), flags | O_CREAT | O_EXCL, *createMode);
      if (created >= 0 || errno != EEXIST) return created;
    }
    const int fd = openat(folder, name.c_str(), flags);
    if (fd < 0) {
      if (errno == ELOOP) return RefuseLinkOrFail(folder, name);
      if (errno == ENOENT && createMode) continue;
      return -1;
    }
    struct stat entry {};
    if (fstat(fd, &entry) != 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (!IsCallersOwn(entry)) return RefuseOpenFile(fd, entry);
    return fd;
  }
  return -1;
}

}  // namespace

bool IsCallersOwn(const struct stat& entry) {
  if (entry.st_uid != geteuid() || (entry.st_mode & S_IWOTH) != 0) return false;
  return (entry.st_mode & S_IWGRP) == 0 || entry.st_gid == getegid();
}

int OpenCallersFile(const std::string& path, int access, std::optional<mode_t> createMode) {
  const HoldingFolder folder = OpenHoldingFolder(path);
  if (folder.fd < 0) {
    if (folder.link.empty()) return -1;
    return Refuse("Permission denied: \"" + folder.link + "\" on the way is a symbolic link made by user " +
                  UserName(folder.linkOwner) + " where other users may create names");
  }
  const int fd = OpenCallersFileIn(folder.fd, folder.name, access, createMode);
  const int error = errno;
  close(folder.fd);
  errno = error;
  return fd;
}

std::optional<SystemError> ForeignFileRefusal(int error) {
  if (error != kForeignFileError) return std::nullopt;
  return SystemError{ErrorKind::AccessDenied, refusalText};
}

}  // namespace updater::platform
