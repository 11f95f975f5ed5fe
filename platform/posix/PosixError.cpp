#include "platform/posix/PosixError.h"

#include <cerrno>
#include <cstring>

namespace updater::platform {
namespace {

ErrorKind KindOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorKind::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorKind::AccessDenied;
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    // What Windows calls a sharing violation: a running program's file, a
    // folder in use, a file another process holds (the updater's own check).
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK: return ErrorKind::HeldByOtherProgram;
    default: return ErrorKind::Other;
  }
}

}  // namespace

SystemError PosixError(int error) {
  char buffer[256] = {};
  // The GNU strerror_r returns its text, which may or may not be the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return {KindOf(error), text};
}

}  // namespace updater::platform
