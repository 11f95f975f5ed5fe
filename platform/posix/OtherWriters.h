#pragma once
// Who besides the user this program runs as may change the names in a
// folder, by the folder's owner and mode. Whoever may write a folder may
// put new names in it, the sticky bit notwithstanding; they may rename or
// remove the caller's entries in it unless the sticky bit leaves each entry
// to its owner and the folder's. The folder's owner may give themselves
// any of these rights at any time. A group write counts only for a group
// other than the caller's own, as IsCallersOwn counts it.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace updater::platform {

struct OtherWriters {
  bool owner = false;     // the folder belongs to another user
  bool group = false;     // the folder's group may write it and is not the caller's
  bool everyone = false;  // every user may write it
  bool Any() const { return owner || group || everyone; }
};

// Who else may put a new name, a link say, in the folder.
OtherWriters OthersWhoMayAddTo(const struct stat& folder);

// Who else may rename or remove what the caller keeps in the folder.
OtherWriters OthersWhoMayRenameIn(const struct stat& folder);

// The user's or group's name, or "#<number>" for one without a name.
std::string UserName(uid_t user);
std::string GroupName(gid_t group);

}  // namespace updater::platform
