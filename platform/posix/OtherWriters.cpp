/*
 * Works out from a folder's owner and mode which other users could change its names, and turns
 * user and group ids into names. The rename check starts from the add check and takes away what
 * the sticky bit forbids.
 */
#include "platform/posix/OtherWriters.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace updater::platform {
namespace {

// A getpwuid_r kind of lookup, its buffer grown while the entry does not
// fit (a group of many members).
template <typename Entry, typename Id, typename Lookup>
std::string NameOf(Id id, Lookup lookup, char* Entry::*name) {
  // Only ERANGE leads to another try, with buffers from 16 KiB to 16 MiB.
  for (std::size_t size = 16384; size <= (std::size_t{1} << 24); size *= 4) {
    std::vector<char> buffer(size);
    Entry entry{};
    Entry* found = nullptr;
    const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
    // The name lies in buffer, so it is copied out before that is freed.
    if (error == 0 && found != nullptr) return found->*name;
    if (error != ERANGE) break;
  }
  return "#" + std::to_string(id);
}

}  // namespace

OtherWriters OthersWhoMayAddTo(const struct stat& folder) {
  OtherWriters writers;
  writers.owner = folder.st_uid != geteuid();
  writers.group = (folder.st_mode & S_IWGRP) != 0 && folder.st_gid != getegid();
  writers.everyone = (folder.st_mode & S_IWOTH) != 0;
  return writers;
}

OtherWriters OthersWhoMayRenameIn(const struct stat& folder) {
  OtherWriters writers = OthersWhoMayAddTo(folder);
  // The owner flag stays, because the sticky bit does not bind the folder's owner.
  if ((folder.st_mode & S_ISVTX) != 0) {
    writers.group = false;
    writers.everyone = false;
  }
  return writers;
}

std::string UserName(uid_t user) { return NameOf<struct passwd>(user, getpwuid_r, &passwd::pw_name); }

std::string GroupName(gid_t group) { return NameOf<struct group>(group, getgrgid_r, &group::gr_name); }

}  // namespace updater::platform
