/*
 * Asks the kernel where an open descriptor points now.
 */
#include "platform/posix/DescriptorPath.h"

#include <limits.h>
#include <unistd.h>

namespace updater::platform {

std::string DescriptorPath(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  // readlink writes no terminating zero, so the length bounds the string.
  return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

}  // namespace updater::platform
