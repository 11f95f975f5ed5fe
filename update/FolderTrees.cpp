#include "update/FolderTrees.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr char kDeletionMarker[] = "{dlt}_";

[[noreturn]] void FailToDelete(platform::Env& env, const std::string& path) {
  throw GeneralError(WithReason("Невозможно удалить файл " + path + "!", env.files.LastError()));
}

void DeleteTree(platform::Env& env, const std::string& folder) {
  const auto entries = env.files.ListFolder(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.name.empty()) continue;
    const std::string path = JoinPath(folder, entry.name);
    if (entry.isLink) {
      // The link goes, never what it points at. A folder link (a junction)
      // is removed as a folder, a file link as a file.
      const bool removed = entry.isFolder ? env.files.RemoveFolder(path) || env.files.DeleteFile(path)
                                          : env.files.DeleteFile(path);
      if (!removed) FailToDelete(env, path);
    } else if (entry.isFolder) {
      DeleteTree(env, path);
    } else {
      env.files.SetAttributes(
          path, (entry.attributes | kAttributeArchive) & ~platform::kAttributeReadOnly);
      if (!env.files.DeleteFile(path)) FailToDelete(env, path);
    }
  }
  env.files.RemoveFolder(folder);
}

struct CopyWalk {
  platform::Env& env;
  const CopyProgress& progress;
  std::uint64_t copied = 0;

  void Copy(const std::string& sourceText, const std::string& targetText) {
    const std::string source = WithTrailingSeparator(sourceText);
    const std::string target = WithTrailingSeparator(targetText);
    if (!env.files.FolderExists(source)) {
      throw GeneralError("Папка " + source + " не существует!");
    }
    if (!env.files.FolderExists(target) && !env.files.CreateFolderTree(target)) {
      throw GeneralError(WithReason("Невозможно создать папку " + target + "!", env.files.LastError()));
    }
    const auto entries = env.files.ListFolder(source);
    if (!entries) {
      throw GeneralError(WithReason("Невозможно прочитать содержимое папки " + source + "!", env.files.LastError()));
    }
    for (const auto& entry : *entries) {
      if (entry.name.empty() || entry.name == "." || entry.name == "..") continue;
      const std::string from = source + entry.name;
      const std::string to = target + entry.name;
      if (entry.isFolder && entry.isLink) {
        // A junction cannot be recreated here, and following it would copy
        // what lies outside the tree: the copy is refused, not made short.
        throw GeneralError("Невозможно скопировать ссылку на папку " + from + "!");
      }
      if (entry.isFolder) {
        Copy(from, to);
        continue;
      }
      if (!CopyFileForced(env, from, to)) {
        throw GeneralError(
            WithReason("Невозможно скопировать файл " + from + " в " + to + "!", env.files.LastError()));
      }
      copied += entry.size;
      if (progress) progress(copied);
    }
  }
};

std::uint64_t TreeSize(platform::Env& env, const std::string& folder) {
  const auto entries = env.files.ListFolder(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    if (entry.isLink) continue;
    total += entry.isFolder ? TreeSize(env, JoinPath(folder, entry.name)) : entry.size;
  }
  return total;
}

}  // namespace

void DeleteFolderTree(platform::Env& env, const std::string& folder) {
  // One view of the other processes' open files for the whole walk.
  const auto holders = env.files.SnapshotHolders();
  DeleteTree(env, folder);
}

void CreateFolder(platform::Env& env, const std::string& folder) {
  if (!env.files.CreateFolder(folder)) {
    throw GeneralError(WithReason("Невозможно создать папку " + folder + "!", env.files.LastError()));
  }
}

void CopyFolderTree(platform::Env& env, const std::string& source, const std::string& target,
                    const CopyProgress& progress) {
  CopyWalk walk{env, progress};
  walk.Copy(source, target);
}

std::uint64_t FolderTreeSize(platform::Env& env, const std::string& folder) {
  return TreeSize(env, folder);
}

std::string EncodeStoredName(const std::string& path) {
  std::string name;
  for (const char c : path) {
    switch (c) {
      case '\\': name += "{5C}"; break;
      case ':': name += "{3A}"; break;
      case '/': name += "{2F}"; break;
      default: name += c;
    }
  }
  return name;
}

std::string DecodeStoredName(const std::string& storedName) {
  std::string path = ReplaceAllText(storedName, "{5C}", "\\");
  path = ReplaceAllText(path, "{3A}", ":");
  return ReplaceAllText(path, "{2F}", "/");
}

std::vector<std::string> RestoreOtherFiles(platform::Env& env, const std::string& store) {
  std::vector<std::string> failures;
  const auto entries = env.files.ListFolder(store);
  if (!entries) return failures;
  std::vector<std::string> names;
  for (const auto& entry : *entries) {
    const bool plainFile = !entry.isFolder && !entry.isLink &&
                           (entry.attributes & (platform::kAttributeHidden | kAttributeSystem)) == 0;
    if (plainFile) names.push_back(entry.name);
  }
  for (const auto& name : names) {
    const std::string path = DecodeStoredName(name);
    // Only a name that begins with the marker deletes: a path that merely
    // contains it is a file to put back.
    if (path.rfind(kDeletionMarker, 0) == 0) {
      env.files.DeleteFile(path.substr(sizeof kDeletionMarker - 1));
      continue;
    }
    if (!CopyFileForced(env, JoinPath(store, name), path)) {
      failures.push_back("Не удалось восстановить файл: " + path);
    }
  }
  return failures;
}

}  // namespace updater
