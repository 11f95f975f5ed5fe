// Which folder on the way to a path lets other users rename what the
// caller keeps in it: the Linux meaning of the program folder's safety.

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/posix/OtherWriters.h"
#include "platform/posix/PosixFileSystem.h"

namespace updater::platform {
namespace {

// The path (absolute, normalised) and each folder above it, up to "/".
std::vector<std::string> FoldersUpFrom(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::vector<std::string> folders{path};
  while (path != "/") {
    const auto cut = path.find_last_of('/');
    path = cut == 0 ? "/" : path.substr(0, cut);
    folders.push_back(path);
  }
  return folders;
}

std::optional<FolderOpenToOthers> NearestOnTheWay(const std::string& path) {
  for (const std::string& folder : FoldersUpFrom(path)) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) continue;
    const OtherWriters writers = OthersWhoMayRenameIn(info);
    if (!writers.Any()) continue;
    FolderOpenToOthers open;
    open.folder = folder;
    if (writers.owner) open.owner = UserName(info.st_uid);
    if (writers.group) open.group = GroupName(info.st_gid);
    open.everyone = writers.everyone;
    return open;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FolderOpenToOthers> PosixFileSystem::NearestFolderOpenToOthers(const std::string& path) {
  const std::string written = FullPath(path);
  if (written.empty()) return std::nullopt;
  if (auto open = NearestOnTheWay(written)) return open;
  // Links on the way lead elsewhere: the folders they lead to count too.
  char resolved[PATH_MAX];
  if (realpath(written.c_str(), resolved) == nullptr) return std::nullopt;
  return NearestOnTheWay(resolved);
}

}  // namespace updater::platform
