/*
 * Searches /proc for another process that uses a given file or folder. The two public functions
 * differ only in the path test they hand to AnyOtherProcessUses, which applies it to each numbered
 * process folder: working folder, executable, descriptors, then mappings, stopping at the first
 * match. What cannot be opened or read counts as no match, so false means that no use was found,
 * not that there is none.
 */
#include "platform/posix/OpenFileHolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <functional>
#include <memory>
#include <string_view>

namespace updater::platform {
namespace {

using PathMatch = std::function<bool(std::string_view)>;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

bool LinkMatches(const std::string& link, const PathMatch& matches) {
  char target[PATH_MAX];
  // The target comes without a terminating zero, so the view is built from the returned length.
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 && matches(std::string_view(target, static_cast<std::size_t>(length)));
}

bool AnyDescriptorMatches(const std::string& processFolder, const PathMatch& matches) {
  const std::string fdFolder = processFolder + "/fd";
  DirPtr fds(opendir(fdFolder.c_str()));
  if (!fds) return false;
  while (const dirent* entry = readdir(fds.get())) {
    if (entry->d_name[0] == '.') continue;
    if (LinkMatches(fdFolder + "/" + entry->d_name, matches)) return true;
  }
  return false;
}

// Each line of maps: address perms offset device inode [path]; the path
// starts at the first '/' after the inode and runs to the end of the line.
bool AnyMappingMatches(const std::string& processFolder, const PathMatch& matches) {
  const int fd = open((processFolder + "/maps").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The whole text is gathered before it is split, since a read may end in the middle of a line.
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a newline leaves nothing over, which ends the loop.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto slash = line.find('/');
    // Mappings with no file behind them, such as "[heap]", have no slash and are passed over.
    if (slash != std::string_view::npos && matches(line.substr(slash))) return true;
  }
  return false;
}

bool AnyOtherProcessUses(const PathMatch& matches) {
  DirPtr proc(opendir("/proc"));
  if (!proc) return false;
  const std::string self = std::to_string(getpid());
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsNumber(entry->d_name) || self == entry->d_name) continue;
    const std::string folder = std::string("/proc/") + entry->d_name;
    if (LinkMatches(folder + "/cwd", matches) || LinkMatches(folder + "/exe", matches) ||
        AnyDescriptorMatches(folder, matches) || AnyMappingMatches(folder, matches)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsFileInUseByOtherProcess(const std::string& canonicalFile) {
  return AnyOtherProcessUses([&](std::string_view path) { return path == canonicalFile; });
}

bool IsFolderInUseByOtherProcess(const std::string& canonicalFolder) {
  // The closing slash keeps "/opt/app" from matching "/opt/apple". For "/" nothing is added, as no
  // path would begin with "//".
  const std::string inside = canonicalFolder == "/" ? "/" : canonicalFolder + "/";
  return AnyOtherProcessUses([&](std::string_view path) {
    return path == canonicalFolder || path.substr(0, inside.size()) == inside;
  });
}

}  // namespace updater::platform
