/*
 * Creates files that did not exist before and writes them in full, with one variant for Windows
 * and one for POSIX. The descriptor from either create function goes to WriteAll and then
 * CloseFile; WriteExclusive runs that whole sequence for a known path.
 */
#include "tools/package/ExclusiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace package {

namespace fs = std::filesystem;

int CreateExclusive(const fs::path& path) {
#ifdef _WIN32
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  // O_EXCL never follows a link standing at the name.
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
}

int CreateUniqueBeside(const fs::path& target, fs::path& created) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%08x%08x", random(), random());
    created = target;
    created += suffix;
    const int fd = CreateExclusive(created);
    // Only a taken name is worth another try; any other error, such as a missing folder, is
    // returned at once with its errno.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // Chunks of at most 1 MiB fit the count and result types of _write.
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
#ifdef _WIN32
    const int done = _write(fd, bytes.data() + written, chunk);
#else
    const auto done = write(fd, bytes.data() + written, chunk);
    if (done < 0 && errno == EINTR) continue;
#endif
    // Zero counts as failure too, or the loop might never end.
    if (done <= 0) return false;
    written += static_cast<std::size_t>(done);
  }
  return true;
}

bool CloseFile(int fd) {
#ifdef _WIN32
  return _close(fd) == 0;
#else
  return close(fd) == 0;
#endif
}

bool WriteExclusive(const fs::path& path, const std::string& bytes) {
  const int fd = CreateExclusive(path);
  if (fd < 0) return false;
  const bool whole = WriteAll(fd, bytes);
  // CloseFile stands first so that the descriptor is closed even after a failed write.
  return CloseFile(fd) && whole;
}

}  // namespace package
