#pragma once
// The check that makes a backup trustworthy before any live file changes:
// every copied file is written through to the disk and has the SHA-256 of
// its original, read back from the disk rather than from the cache, and
// every folder of the copy is written through too.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/Env.h"

namespace updater {

// The file's SHA-256 in hexadecimal; nullopt when it cannot be read.
std::optional<std::string> FileSha256(platform::Env& env, const std::string& path);

// Told the bytes read so far by one check, of the copy and the original
// together, as they go: inside a large file too, a few megabytes at a time.
using CheckProgress = std::function<void(std::uint64_t bytesRead)>;

// What the check read of each copied file, by the copy's path: its SHA-256
// and its size in bytes.
struct HashedFile {
  std::string sha256;
  std::uint64_t size = 0;
};
using HashedFiles = std::map<std::string, HashedFile>;

// Raises GeneralError naming the first file whose copy differs from its
// original, is missing, or cannot be read or written through. Each copied
// file it checked goes into `checked` when given.
void VerifyFolderCopy(platform::Env& env, const std::string& original, const std::string& copy,
                      const CheckProgress& progress = {}, HashedFiles* checked = nullptr);

}  // namespace updater
