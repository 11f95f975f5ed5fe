/*
 * Checks owner and write permission of each entry from "/" down to a path, first as written and
 * then with links resolved, and returns the first reason found. The result is text for the user,
 * and an empty string means that no entry gave a reason.
 */
#include "platform/posix/registry/RootOnlyPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace updater::platform {
namespace {

// The folders that hold each name of an absolute path, then the path itself.
std::vector<std::string> Chain(const std::string& path) {
  // "/etc/opt/a" gives "/", "/etc", "/etc/opt" and "/etc/opt/a". The search starts at 1 to pass
  // over the leading slash.
  std::vector<std::string> chain{"/"};
  for (auto cut = path.find('/', 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
    chain.push_back(path.substr(0, cut));
  }
  chain.push_back(path);
  return chain;
}

std::string WhyOthersCanChangeEntry(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  if (info.st_uid != 0) {
    return "\"" + path + "\" принадлежит пользователю с uid " + std::to_string(info.st_uid);
  }
  // The exception is for folders only; a sticky bit on a file excuses nothing.
  const bool sticky = S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky) {
    return "в \"" + path + "\" может писать не только root";
  }
  return {};
}

std::string WhyOthersCanChangeChain(const std::string& absolutePath) {
  for (const auto& entry : Chain(absolutePath)) {
    std::string why = WhyOthersCanChangeEntry(entry);
    if (!why.empty()) return why;
  }
  return {};
}

}  // namespace

std::string WhyOthersCanChange(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char current[PATH_MAX];
    if (getcwd(current, sizeof current) == nullptr) return "нет текущей папки для \"" + path + "\"";
    // A relative path depends on the current folder, so the folders above that one are checked
    // too.
    absolute = std::string(current) + "/" + path;
  }
  std::string why = WhyOthersCanChangeChain(absolute);
  if (!why.empty()) return why;
  // Links on the way lead elsewhere: the folders they lead to count too.
  char resolved[PATH_MAX];
  if (realpath(absolute.c_str(), resolved) == nullptr) return {};
  return WhyOthersCanChangeChain(resolved);
}

}  // namespace updater::platform
