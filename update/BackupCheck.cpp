#include "update/BackupCheck.h"

#include <functional>
#include <optional>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "update/Sha256.h"

namespace updater {
namespace {

using ReadBytes = std::function<void(std::size_t bytes)>;
using ReadFrom = platform::FileSystem::ReadFrom;

std::optional<std::string> HashFile(platform::Env& env, const std::string& path, ReadFrom from,
                                    const ReadBytes& onRead) {
  Sha256Hasher hasher;
  const bool read = env.files.ReadFileChunks(path, from, [&](std::string_view chunk) {
    hasher.Add(chunk);
    if (onRead) onRead(chunk.size());
    return true;
  });
  if (!read) return std::nullopt;
  return hasher.HexDigest();
}

constexpr const char* kDiffers = " не совпадает с оригиналом! Резервная копия непригодна.";

[[noreturn]] void Differs(const std::string& original) {
  throw GeneralError("Резервная копия файла " + original + kDiffers);
}

// One of the two files could not be read.
[[noreturn]] void Unreadable(platform::Env& env, const std::string& original) {
  throw GeneralError(WithReason("Резервная копия файла " + original + kDiffers, env.files.LastError()));
}

// Walks the original, comparing each file with its copy, and tells the
// bytes read of both as they go.
struct Comparison {
  platform::Env& env;
  const CheckProgress& progress;
  HashedFiles* checked = nullptr;
  std::uint64_t read = 0;
  std::uint64_t told = 0;

  void Trees(const std::string& original, const std::string& copy) {
    const auto entries = env.files.ListFolder(original);
    if (!entries) {
      throw GeneralError(
          WithReason("Невозможно прочитать содержимое папки " + original + "!", env.files.LastError()));
    }
    for (const auto& entry : *entries) {
      // A link was copied as a link: there is nothing behind it to compare.
      if (entry.name.empty() || entry.isLink) continue;
      const std::string from = JoinPath(original, entry.name);
      const std::string to = JoinPath(copy, entry.name);
      if (entry.isFolder) {
        Trees(from, to);
        continue;
      }
      // The copy as the disk holds it: its cached pages would show what was
      // written, whatever the disk made of it.
      std::uint64_t copySize = 0;
      const auto copied = Sha256(to, ReadFrom::Disk, copySize);
      if (!copied) Unreadable(env, from);
      std::uint64_t sourceSize = 0;
      const auto source = Sha256(from, ReadFrom::Cache, sourceSize);
      if (!source) Unreadable(env, from);
      if (*copied != *source) Differs(from);
      if (checked) (*checked)[to] = {*copied, copySize};
      Tell();
    }
  }

  std::optional<std::string> Sha256(const std::string& path, ReadFrom from, std::uint64_t& size) {
    return HashFile(env, path, from, [&](std::size_t bytes) {
      size += bytes;
      read += bytes;
      // A large file is told a few megabytes at a time, as its copy was.
      if (read - told >= platform::FileSystem::kCopyProgressStep) Tell();
    });
  }

  void Tell() {
    if (!progress || read == told) return;
    told = read;
    progress(read);
  }
};

}  // namespace

std::optional<std::string> FileSha256(platform::Env& env, const std::string& path) {
  return HashFile(env, path, ReadFrom::Cache, {});
}

void VerifyFolderCopy(platform::Env& env, const std::string& original, const std::string& copy,
                      const CheckProgress& progress, HashedFiles* checked) {
  if (!env.files.FlushFolderTree(copy)) {
    throw GeneralError(
        WithReason("Невозможно записать на диск резервную копию " + copy + "!", env.files.LastError()));
  }
  Comparison{env, progress, checked}.Trees(original, copy);
}

}  // namespace updater
