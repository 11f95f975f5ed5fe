#include "platform/posix/HoldingFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <vector>

#include "platform/posix/OtherWriters.h"

namespace updater::platform {
namespace {

// As many as the kernel's own walk follows.
constexpr int kMostLinks = 40;

std::deque<std::string> NamesOf(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The folders walked from "/" to where the walk is, each with whether it
// or a folder above it lets other users put names in it. ".." goes back to
// the folder the walk came from, which, as links are walked name by name
// too, is the one the system's ".." would give.
class WalkedFolders {
 public:
  WalkedFolders() = default;
  ~WalkedFolders() {
    for (const Folder& folder : folders_) close(folder.fd);
  }
  WalkedFolders(const WalkedFolders&) = delete;
  WalkedFolders& operator=(const WalkedFolders&) = delete;

  // Takes the open entry (O_PATH) as the next folder down; false with
  // errno, the entry closed, when it is no folder.
  bool Enter(int fd, const struct stat& info, const std::string& name) {
    if (!S_ISDIR(info.st_mode)) {
      close(fd);
      errno = ENOTDIR;
      return false;
    }
    const bool exposed = (!folders_.empty() && folders_.back().exposed) || OthersWhoMayAddTo(info).Any();
    folders_.push_back({fd, exposed, name});
    return true;
  }
  void Leave() {
    if (folders_.size() < 2) return;
    close(folders_.back().fd);
    folders_.pop_back();
  }
  void BackToRoot() {
    while (folders_.size() > 1) Leave();
  }
  int Fd() const { return folders_.back().fd; }
  bool Exposed() const { return folders_.back().exposed; }
  // The walk's own descriptor handed over; the walk ends with it.
  int Release() {
    const int fd = folders_.back().fd;
    folders_.pop_back();
    return fd;
  }
  std::string PathOf(const std::string& name) const {
    std::string path;
    for (std::size_t at = 1; at < folders_.size(); ++at) path += "/" + folders_[at].name;
    return path + "/" + name;
  }

 private:
  struct Folder {
    int fd;
    bool exposed;
    std::string name;
  };
  std::vector<Folder> folders_;
};

// Reads what the descriptor opened; false with errno, the descriptor
// closed, when it cannot.
bool Judged(int fd, struct stat& info) {
  if (fstat(fd, &info) == 0) return true;
  const int error = errno;
  close(fd);
  errno = error;
  return false;
}

HoldingFolder Failed(int error) {
  errno = error;
  return {};
}

// The link's target, read from the link's own descriptor, so that it is the
// link that was judged.
bool ReadLink(int link, std::string& target) {
  char buffer[PATH_MAX];
  const ssize_t length = readlinkat(link, "", buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

}  // namespace

HoldingFolder OpenHoldingFolder(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty()) return Failed(ENOENT);
  if (absolute[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return Failed(errno);
    absolute = std::string(current) + "/" + path;
  }
  std::deque<std::string> names = NamesOf(absolute);
  if (absolute.back() == '/' || names.empty() || names.back() == "." || names.back() == "..") {
    return Failed(EISDIR);
  }
  const std::string last = names.back();
  names.pop_back();

  WalkedFolders walked;
  struct stat info {};
  const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (root < 0 || !Judged(root, info) || !walked.Enter(root, info, "")) return Failed(errno);
  int links = 0;
  while (!names.empty()) {
    const std::string name = names.front();
    names.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      walked.Leave();
      continue;
    }
    const int fd = openat(walked.Fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !Judged(fd, info)) return Failed(errno);
    if (!S_ISLNK(info.st_mode)) {
      if (!walked.Enter(fd, info, name)) return Failed(errno);
      continue;
    }
    if (walked.Exposed()) {
      close(fd);
      HoldingFolder refused;
      refused.link = walked.PathOf(name);
      refused.linkOwner = info.st_uid;
      errno = EACCES;
      return refused;
    }
    std::string target;
    const bool read = ++links <= kMostLinks && ReadLink(fd, target);
    const int error = links > kMostLinks ? ELOOP : errno;
    close(fd);
    if (!read) return Failed(error);
    if (target.empty()) return Failed(ENOENT);
    std::deque<std::string> targetNames = NamesOf(target);
    names.insert(names.begin(), targetNames.begin(), targetNames.end());
    if (target[0] == '/') walked.BackToRoot();
  }
  HoldingFolder holding;
  holding.name = last;
  holding.fd = walked.Release();
  return holding;
}

}  // namespace updater::platform
