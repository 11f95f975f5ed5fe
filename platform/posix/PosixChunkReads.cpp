// Reading a file in pieces, through the cache or from what the disk holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

#include "platform/posix/PosixFileSystem.h"

namespace updater::platform {
namespace {

// Past the cache, the file's pages are dropped before it is read, so that
// every read comes from the disk; ordinary reads then keep the readahead,
// which direct reads (O_DIRECT) would lose: on a virtio disk they read a
// flushed tree more than twice as slowly. Pages not yet written are
// written first, as only clean pages can be dropped (durable they become by
// a flush alone). Pages another program has mapped stay; nobody maps the
// backup's copies.
void DropCachedPages(int fd) {
  sync_file_range(fd, 0, 0,
                  SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace

bool PosixFileSystem::ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) {
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  if (from == ReadFrom::Disk) DropCachedPages(fd);
  // A buffer no larger than the file needs, left unfilled: checking a tree
  // of many small files must not fill a megabyte for each of them.
  static constexpr std::size_t kChunk = 1 << 20;
  struct stat info {};
  const std::size_t size = fstat(fd, &info) == 0 && info.st_size >= 0 &&
                                   static_cast<std::uint64_t>(info.st_size) < kChunk
                               ? static_cast<std::size_t>(info.st_size) + 1
                               : kChunk;
  const auto buffer = std::make_unique_for_overwrite<char[]>(size);
  bool ok = true;
  while (ok) {
    const ssize_t got = read(fd, buffer.get(), size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = consume(std::string_view(buffer.get(), static_cast<std::size_t>(got)));
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

}  // namespace updater::platform
