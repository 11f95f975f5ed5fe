/*
 * Takes one snapshot of the paths other processes hold and answers questions from it. Take walks
 * the numeric folders of /proc, gathers link targets and mapped files into one list, then sorts it
 * and derives the set of last names. The queries read only that snapshot, so files opened or
 * closed later do not show. If /proc cannot be opened, the snapshot is empty and each query
 * answers false.
 */
#include "platform/posix/sharing/OpenFileHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <memory>

namespace updater::platform {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// Process folders in /proc are named by pid; this tells them from entries such as "self" or
// "meminfo".
bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// Only absolute targets name files; the others are pipes, sockets and the like.
void AddLinkTarget(const std::string& link, std::vector<std::string>& paths) {
  char target[PATH_MAX];
  // readlink adds no terminator, so the length bounds the string. It returns -1 when the process
  // has gone or may not be inspected, and the link is skipped.
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length > 0 && target[0] == '/') paths.emplace_back(target, static_cast<std::size_t>(length));
}

void AddDescriptors(const std::string& processFolder, std::vector<std::string>& paths) {
  const std::string fdFolder = processFolder + "/fd";
  DirPtr fds(opendir(fdFolder.c_str()));
  if (!fds) return;
  while (const dirent* entry = readdir(fds.get())) {
    if (entry->d_name[0] == '.') continue;
    AddLinkTarget(fdFolder + "/" + entry->d_name, paths);
  }
}

// Each line of maps: address perms offset device inode [path]; the path
// starts at the first '/' after the inode and runs to the end of the line.
void AddMappings(const std::string& processFolder, std::vector<std::string>& paths) {
  const int fd = open((processFolder + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string text;
  char buffer[65536];
  // Files in /proc report no useful size, so the text is gathered until read returns nothing more.
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto slash = line.find('/');
    if (slash != std::string_view::npos) paths.emplace_back(line.substr(slash));
  }
}

std::string_view LastName(std::string_view path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

OpenFileHolders OpenFileHolders::Take() {
  OpenFileHolders holders;
  DirPtr proc(opendir("/proc"));
  if (!proc) return holders;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    AddLinkTarget(folder + "/cwd", holders.paths_);
    AddLinkTarget(folder + "/exe", holders.paths_);
    AddDescriptors(folder, holders.paths_);
    AddMappings(folder, holders.paths_);
  }
  // Binary search needs this order, and unique removes only neighbouring repeats, so sorting comes
  // first. Repeats are common, as one library is mapped in several pieces.
  std::sort(holders.paths_.begin(), holders.paths_.end());
  holders.paths_.erase(std::unique(holders.paths_.begin(), holders.paths_.end()), holders.paths_.end());
  for (const auto& path : holders.paths_) holders.names_.emplace(LastName(path));
  return holders;
}

bool OpenFileHolders::HoldsFile(std::string_view canonicalFile) const {
  return std::binary_search(paths_.begin(), paths_.end(), canonicalFile);
}

bool OpenFileHolders::HoldsInside(std::string_view canonicalFolder) const {
  if (HoldsFile(canonicalFolder)) return true;
  // Everything below the folder sorts together, from the folder and a slash on.
  const std::string inside = canonicalFolder == "/" ? std::string("/") : std::string(canonicalFolder) + "/";
  // With "/opt/app.bak" and "/opt/app/x" held, a question about "/opt/app" searches from
  // "/opt/app/": '.' sorts before '/', so the first hit is "/opt/app/x". With only "/opt/apple"
  // held, that is the hit and the prefix check rejects it.
  const auto first = std::lower_bound(paths_.begin(), paths_.end(), inside);
  return first != paths_.end() && first->starts_with(inside);
}

bool OpenFileHolders::MayHoldFileNamed(std::string_view name) const {
  return names_.contains(std::string(name));
}

}  // namespace updater::platform
