#include "update/BackupCheck.h"

#include <optional>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "update/Sha256.h"

namespace updater {

std::optional<std::string> FileSha256(platform::Env& env, const std::string& path) {
  Sha256Hasher hasher;
  const bool read = env.files.ReadFileChunks(path, [&](std::string_view chunk) {
    hasher.Add(chunk);
    return true;
  });
  if (!read) return std::nullopt;
  return hasher.HexDigest();
}

namespace {

constexpr const char* kDiffers = " не совпадает с оригиналом! Резервная копия непригодна.";

[[noreturn]] void Differs(const std::string& original) {
  throw GeneralError("Резервная копия файла " + original + kDiffers);
}

// One of the two files could not be read.
[[noreturn]] void Unreadable(platform::Env& env, const std::string& original) {
  throw GeneralError(WithReason("Резервная копия файла " + original + kDiffers, env.files.LastError()));
}

void CompareTrees(platform::Env& env, const std::string& original, const std::string& copy) {
  const auto entries = env.files.ListFolder(original);
  if (!entries) {
    throw GeneralError(WithReason("Невозможно прочитать содержимое папки " + original + "!", env.files.LastError()));
  }
  for (const auto& entry : *entries) {
    // A link was copied as a link: there is nothing behind it to compare.
    if (entry.name.empty() || entry.isLink) continue;
    const std::string from = JoinPath(original, entry.name);
    const std::string to = JoinPath(copy, entry.name);
    if (entry.isFolder) {
      CompareTrees(env, from, to);
      continue;
    }
    const auto copied = FileSha256(env, to);
    if (!copied) Unreadable(env, from);
    const auto source = FileSha256(env, from);
    if (!source) Unreadable(env, from);
    if (*copied != *source) Differs(from);
  }
}

}  // namespace

void VerifyFolderCopy(platform::Env& env, const std::string& original, const std::string& copy) {
  if (!env.files.FlushFolderTree(copy)) {
    throw GeneralError(WithReason("Невозможно записать на диск резервную копию " + copy + "!", env.files.LastError()));
  }
  CompareTrees(env, original, copy);
}

}  // namespace updater
