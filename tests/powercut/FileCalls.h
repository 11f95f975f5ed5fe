#pragma once

// The plain POSIX calls the tests make on the mount and on the backing
// folder; a call that fails throws, which fails the test with its reason.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace powercut::testing {

inline int Call(int result, const std::string& what) {
  if (result < 0) throw std::runtime_error(what + ": " + std::strerror(errno));
  return result;
}

inline void WriteOpened(const std::filesystem::path& path, int flags, std::uint64_t offset,
                        const std::string& bytes) {
  const int fd = Call(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644),
                      "open " + path.string());
  const bool written = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                       static_cast<ssize_t>(bytes.size());
  close(fd);
  if (!written) throw std::runtime_error("write " + path.string());
}

// Writes bytes at offset of path (created when missing), closes, flushes
// nothing.
inline void PutAt(const std::filesystem::path& path, std::uint64_t offset, const std::string& bytes) {
  WriteOpened(path, 0, offset, bytes);
}

// Replaces the contents of path (created when missing); flushes nothing.
inline void Put(const std::filesystem::path& path, const std::string& bytes) {
  WriteOpened(path, O_TRUNC, 0, bytes);
}

// fsync of a file or a folder; the errno it failed with, 0 when it did not.
inline int Flush(const std::filesystem::path& path, bool dataOnly = false) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = dataOnly ? fdatasync(fd) : fsync(fd);
  const int error = result == 0 ? 0 : errno;
  close(fd);
  return error;
}

inline void Flushed(const std::filesystem::path& path, bool dataOnly = false) {
  if (const int error = Flush(path, dataOnly)) {
    throw std::runtime_error("fsync " + path.string() + ": " + std::strerror(error));
  }
}

// The contents of path, or nothing when it is missing.
inline std::optional<std::string> Get(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  Call(fd, "open " + path.string());
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

// The contents of path read past the cache (O_DIRECT), in whole blocks
// into memory aligned to them, as a direct read on a disk must.
inline std::string GetPastCache(const std::filesystem::path& path) {
  constexpr std::size_t kBlock = 4096;
  const int fd = Call(open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC), "open " + path.string());
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(kBlock, kBlock)),
                                                     &std::free);
  std::string bytes;
  for (ssize_t got; (got = read(fd, buffer.get(), kBlock)) > 0;)
    bytes.append(buffer.get(), static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

// The contents of path read once its cached pages are dropped, so that the
// reads reach the file system.
inline std::string GetDroppingCache(const std::filesystem::path& path) {
  const int fd = Call(open(path.c_str(), O_RDONLY | O_CLOEXEC), "open " + path.string());
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return bytes;
}

inline struct stat InfoOf(const std::filesystem::path& path) {
  struct stat info {};
  Call(lstat(path.c_str(), &info), "lstat " + path.string());
  return info;
}

}  // namespace powercut::testing
