#include "platform/posix/ProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/posix/services/SupervisedProcess.h"

namespace updater::platform {
namespace {

// Windows keeps at most 260 characters of an executable text.
constexpr std::size_t kMaxExecutableText = 259;

std::string BaseNameOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Empty when the file cannot be read. A process that ends while its /proc
// files are read makes read() fail with ESRCH: that is a process gone, never
// an error, and a stream would raise it.
std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) text.clear();
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return text;
}

std::string ReadLink(const std::string& path) {
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

bool IsNumber(const char* text) {
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

// The number of pids on the status text's NSpid line; 0 without one.
std::size_t NamespacePidCount(const std::string& status) {
  static const std::string kLabel = "NSpid:";
  const auto at = status.starts_with(kLabel) ? 0 : status.find("\n" + kLabel);
  if (at == std::string::npos) return 0;
  const auto begin = status.find(':', at) + 1;
  std::istringstream line(status.substr(begin, status.find('\n', begin) - begin));
  std::size_t count = 0;
  for (std::string pid; line >> pid;) ++count;
  return count;
}

}  // namespace

bool SharesPidNamespace(const PidNamespaceFacts& process, const PidNamespaceFacts& ours) {
  // The ns link names the namespace exactly, but another user's may be read
  // only with ptrace access, which an updater that is not root lacks. The
  // NSpid line, readable by all, has the process's pid in each namespace
  // from /proc's own down to its own: one of a container below ours has
  // more than we have. It cannot tell a sibling namespace at our depth, which
  // only a /proc mounted in an ancestor namespace shows. Facts that tell nothing
  // keep the process listed, as it was before namespaces were looked at.
  if (!process.namespaceLink.empty() && !ours.namespaceLink.empty()) {
    return process.namespaceLink == ours.namespaceLink;
  }
  const std::size_t depth = NamespacePidCount(process.status);
  const std::size_t ourDepth = NamespacePidCount(ours.status);
  return depth == 0 || ourDepth == 0 || depth == ourDepth;
}

std::string ProcessName(const std::string& exeLink, const std::string& commandLineBytes,
                        const std::string& comm) {
  std::string name;
  if (!exeLink.empty()) {
    // A replaced or removed executable is still the process's program.
    static const std::string kDeleted = " (deleted)";
    std::string path = exeLink;
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
      path.resize(path.size() - kDeleted.size());
    }
    name = BaseNameOf(path);
  }
  if (name.empty()) name = BaseNameOf(commandLineBytes.substr(0, commandLineBytes.find('\0')));
  if (name.empty()) {
    name = comm;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  }
  if (name.size() > kMaxExecutableText) name.resize(kMaxExecutableText);
  return name;
}

std::optional<std::vector<ProcessEntry>> ReadProcessTable() {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return std::nullopt;
  // As on Windows, where no snapshot shows a container's processes.
  const PidNamespaceFacts ours{ReadLink("/proc/self/ns/pid"), ReadSmallFile("/proc/self/status")};
  std::vector<ProcessEntry> entries;
  while (const dirent* item = readdir(proc)) {
    if (!IsNumber(item->d_name)) continue;
    const unsigned long pid = std::strtoul(item->d_name, nullptr, 10);
    if (pid == 0 || pid > INT_MAX) continue;
    const std::string folder = std::string("/proc/") + item->d_name;
    // Ended while we looked, or ended and not yet reaped: as on Windows, a
    // process that has ended is not listed.
    const auto startTime = ProcessStartTime(static_cast<pid_t>(pid));
    if (!startTime) continue;
    const PidNamespaceFacts facts{ReadLink(folder + "/ns/pid"), ReadSmallFile(folder + "/status")};
    if (!SharesPidNamespace(facts, ours)) continue;
    const std::string comm = ReadSmallFile(folder + "/comm");
    if (comm.empty()) continue;
    ProcessEntry entry;
    entry.processId = static_cast<std::uint32_t>(pid);
    entry.startTime = *startTime;
    entry.executable = ProcessName(ReadLink(folder + "/exe"), ReadSmallFile(folder + "/cmdline"), comm);
    entries.push_back(std::move(entry));
  }
  closedir(proc);
  return entries;
}

}  // namespace updater::platform
