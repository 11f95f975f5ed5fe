#include "update/FolderTrees.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

constexpr std::uint32_t kAttributeSystem = 0x04;
constexpr char kDeletionMarker[] = "{dlt}_";

[[noreturn]] void FailToDelete(platform::Env& env, const std::string& path) {
  throw GeneralError(WithReason("Невозможно удалить файл " + path + "!", env.files.LastError()));
}

// An open folder of a walk, closed when it goes.
class OpenFolder {
 public:
  OpenFolder(platform::FileSystem& files, platform::Handle handle) : files_(files), handle_(handle) {}
  ~OpenFolder() {
    if (handle_ != platform::kNoHandle) files_.CloseFolder(handle_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  platform::Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != platform::kNoHandle; }

 private:
  platform::FileSystem& files_;
  platform::Handle handle_;
};

// Whether the path names a link in its parent folder, for a message that
// says why a walk would not enter it.
bool IsLinkInParent(platform::Env& env, const std::string& path) {
  const std::string trimmed = WithoutTrailingSeparator(path);
  const auto cut = trimmed.find_last_of("\\/");
  if (cut == std::string::npos) return false;
  const auto entries = env.files.ListFolder(trimmed.substr(0, cut + 1));
  if (!entries) return false;
  const std::string name = trimmed.substr(cut + 1);
  for (const auto& entry : *entries) {
    if (entry.name == name) return entry.isLink;
  }
  return false;
}

// The top folder of a walk, opened without following a link. A link there
// is refused with its own message, whatever it points at.
platform::Handle OpenTopFolder(platform::Env& env, const std::string& folder, const std::string& failure) {
  const platform::Handle handle = env.files.OpenFolder(folder);
  if (handle != platform::kNoHandle) return handle;
  const auto reason = env.files.LastError();
  if (IsLinkInParent(env, folder)) {
    throw GeneralError("Папка " + WithoutTrailingSeparator(folder) +
                       " является ссылкой. Программа обновления не переходит по ссылкам.");
  }
  throw GeneralError(WithReason(failure, reason));
}

void DeleteTree(platform::Env& env, platform::Handle folder, const std::string& folderPath) {
  const auto entries = env.files.ListOpenFolder(folder);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (entry.name.empty()) continue;
    const std::string path = JoinPath(folderPath, entry.name);
    if (entry.isLink) {
      // The link goes, never what it points at. A folder link (a junction)
      // is removed as a folder, a file link as a file.
      const bool removed = entry.isFolder ? env.files.RemoveFolderIn(folder, entry.name) ||
                                                env.files.DeleteFileIn(folder, entry.name)
                                          : env.files.DeleteFileIn(folder, entry.name);
      if (!removed) FailToDelete(env, path);
    } else if (entry.isFolder) {
      {
        // A folder swapped for a link since the listing does not open, and
        // stays, as a folder that cannot be removed does.
        OpenFolder inner(env.files, env.files.OpenFolderIn(folder, entry.name));
        if (!inner) continue;
        DeleteTree(env, inner.get(), path);
      }
      env.files.RemoveFolderIn(folder, entry.name);
    } else if (!env.files.DeleteFileIn(folder, entry.name)) {
      FailToDelete(env, path);
    }
  }
}

struct CopyWalk {
  platform::Env& env;
  const CopyProgress& progress;
  std::uint64_t copied = 0;  // the files done
  std::uint64_t told = 0;

  void Copy(const std::string& sourceText, const std::string& targetText) {
    const std::string source = WithTrailingSeparator(sourceText);
    const std::string target = WithTrailingSeparator(targetText);
    if (!env.files.FolderExists(source) && !IsLinkInParent(env, source)) {
      throw GeneralError("Папка " + source + " не существует!");
    }
    OpenFolder from(env.files,
                    OpenTopFolder(env, source, "Невозможно прочитать содержимое папки " + source + "!"));
    if (!env.files.FolderExists(target) && !env.files.CreateFolderTree(target)) {
      throw GeneralError(WithReason("Невозможно создать папку " + target + "!", env.files.LastError()));
    }
    OpenFolder to(env.files, OpenTopFolder(env, target, "Невозможно открыть папку " + target + "!"));
    CopyInto(from.get(), to.get(), source, target);
  }

  // Copies what the open source folder holds into the open target, then
  // gives the target the source's owner and mode: a folder closed to others
  // stays closed in its copy, and a restored folder is again what it was.
  void CopyInto(platform::Handle sourceFolder, platform::Handle targetFolder, const std::string& source,
                const std::string& target) {
    const auto entries = env.files.ListOpenFolder(sourceFolder);
    if (!entries) {
      throw GeneralError(
          WithReason("Невозможно прочитать содержимое папки " + source + "!", env.files.LastError()));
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
        CopyFolder(sourceFolder, targetFolder, entry.name, WithTrailingSeparator(from),
                   WithTrailingSeparator(to));
        continue;
      }
      CopyOneFile(sourceFolder, targetFolder, entry, from, to);
    }
    if (!env.files.CopyFolderOwnership(sourceFolder, targetFolder)) {
      throw GeneralError(
          WithReason("Невозможно передать папке " + target + " владельца и права папки " + source + "!",
                     env.files.LastError()));
    }
  }

  // The bytes of a large file are told as they go too, never more than the
  // listing gave it: a file that grew meanwhile must not push the count
  // past the tree's size, nor one that shrank pull it back later.
  void CopyOneFile(platform::Handle sourceFolder, platform::Handle targetFolder,
                   const platform::FolderEntry& entry, const std::string& from, const std::string& to) {
    platform::FileSystem::CopiedBytes inFile;
    if (progress) {
      inFile = [this, &entry](std::uint64_t bytes) { Tell(copied + std::min(bytes, entry.size)); };
    }
    if (!env.files.CopyFileIn(sourceFolder, entry.name, targetFolder, entry.name, inFile)) {
      throw GeneralError(
          WithReason("Невозможно скопировать файл " + from + " в " + to + "!", env.files.LastError()));
    }
    copied += entry.size;
    if (progress) Tell(copied);
  }

  // The end of a file is told once, though the copy told it already.
  void Tell(std::uint64_t bytes) {
    if (bytes == told) return;
    told = bytes;
    progress(bytes);
  }

  void CopyFolder(platform::Handle sourceParent, platform::Handle targetParent, const std::string& name,
                  const std::string& source, const std::string& target) {
    OpenFolder from(env.files, env.files.OpenFolderIn(sourceParent, name));
    if (!from) {
      throw GeneralError(
          WithReason("Невозможно прочитать содержимое папки " + source + "!", env.files.LastError()));
    }
    // A folder the target already holds is merged with, as the tree is.
    platform::Handle made = env.files.OpenFolderIn(targetParent, name);
    if (made == platform::kNoHandle) {
      if (!env.files.CreateFolderIn(targetParent, name)) {
        throw GeneralError(WithReason("Невозможно создать папку " + target + "!", env.files.LastError()));
      }
      made = env.files.OpenFolderIn(targetParent, name);
    }
    OpenFolder to(env.files, made);
    if (!to) {
      throw GeneralError(WithReason("Невозможно открыть папку " + target + "!", env.files.LastError()));
    }
    CopyInto(from.get(), to.get(), source, target);
  }
};

std::uint64_t TreeSize(platform::Env& env, platform::Handle folder) {
  const auto entries = env.files.ListOpenFolder(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const auto& entry : *entries) {
    if (entry.isLink) continue;
    if (!entry.isFolder) {
      total += entry.size;
      continue;
    }
    // A folder swapped for a link since the listing does not open, and
    // counts nothing.
    OpenFolder inner(env.files, env.files.OpenFolderIn(folder, entry.name));
    if (inner) total += TreeSize(env, inner.get());
  }
  return total;
}

}  // namespace

void DeleteFolderTree(platform::Env& env, const std::string& folder) {
  if (!env.files.FolderExists(folder) && !IsLinkInParent(env, folder)) return;
  // One view of the other processes' open files for the whole walk.
  const auto holders = env.files.SnapshotHolders();
  {
    OpenFolder top(env.files, OpenTopFolder(env, folder, "Невозможно удалить папку " + folder + "!"));
    DeleteTree(env, top.get(), folder);
  }
  env.files.RemoveFolder(folder);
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
  OpenFolder top(env.files, env.files.OpenFolder(folder));
  return top ? TreeSize(env, top.get()) : 0;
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
