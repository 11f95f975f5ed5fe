#include "platform/posix/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/posix/SupervisedProcess.h"

namespace updater::platform {
namespace {

// Windows keeps at most 260 characters of an executable text.
constexpr std::size_t kMaxExecutableText = 259;

std::string BaseNameOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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

}  // namespace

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
    const std::string comm = ReadSmallFile(folder + "/comm");
    if (comm.empty()) continue;
    ProcessEntry entry;
    entry.processId = static_cast<std::uint32_t>(pid);
    entry.startTime = *startTime;
    entry.executable =
        ProcessName(ReadLink(folder + "/exe"), ReadSmallFile(folder + "/cmdline"), comm);
    entries.push_back(std::move(entry));
  }
  closedir(proc);
  return entries;
}

}  // namespace updater::platform
