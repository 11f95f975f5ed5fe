// Reading a file in pieces, through the cache or from what the disk holds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/posix/PosixFileSystem.h"

namespace updater::platform {
namespace {

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
constexpr std::size_t kChunk = 1 << 20;
// Direct reads start and end on the disk's blocks and land in memory
// aligned as the blocks are: 4096 bytes is a whole number of the blocks of
// every disk Linux serves, and so is the chunk.
constexpr std::size_t kDiskBlock = 4096;

struct FreeBuffer {
  void operator()(char* buffer) const { std::free(buffer); }
};

int OpenToRead(const std::string& path, FileSystem::ReadFrom from) {
  if (from == FileSystem::ReadFrom::Cache) return open(path.c_str(), kReadFlags);
  // Past the cache. A file system without direct reads refuses the flag.
  int fd = open(path.c_str(), kReadFlags | O_DIRECT);
  if (fd < 0 && errno == EINVAL) fd = open(path.c_str(), kReadFlags);
  // The file's clean cached pages are dropped too, for the file systems
  // that refused the flag or serve a direct read from their cache all the
  // same (ext4 with data=journal, btrfs's compressed extents): their reads
  // then come from the disk as well.
  if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  return fd;
}

}  // namespace

bool PosixFileSystem::ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) {
  if (path.empty()) return false;
  const int fd = OpenToRead(path, from);
  if (fd < 0) return false;
  // A buffer no larger than the file needs (to whole blocks), left
  // unfilled: checking a tree of many small files must not fill a megabyte
  // for each of them. One byte more than the file shows its end in one read.
  struct stat info {};
  const std::size_t wanted = fstat(fd, &info) == 0 && info.st_size >= 0 &&
                                     static_cast<std::uint64_t>(info.st_size) < kChunk
                                 ? static_cast<std::size_t>(info.st_size) + 1
                                 : kChunk;
  const std::size_t size = (wanted + kDiskBlock - 1) / kDiskBlock * kDiskBlock;
  const std::unique_ptr<char, FreeBuffer> buffer(static_cast<char*>(std::aligned_alloc(kDiskBlock, size)));
  bool ok = buffer != nullptr;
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
