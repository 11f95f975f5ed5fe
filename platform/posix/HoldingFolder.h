#pragma once
// The records the updater writes (its log, a run's journal and lock, the
// report) may lie in or below a folder other local users may write. Such a
// user may put a link in place of a folder on the way and so lead the
// write anywhere; a link at the last name alone is refused by the open
// itself (O_NOFOLLOW). So the folder that holds the last name is reached by
// a walk from "/", one name at a time, that follows a link only while no
// folder it has passed lets another user put names in it: the system's own
// links above such a folder (/lib, a /srv that leads to another disk) are
// followed, and none in or below it.

#include <sys/types.h>

#include <string>

namespace updater::platform {

struct HoldingFolder {
  int fd = -1;       // the folder (O_PATH), -1 when it could not be reached
  std::string name;  // the last name of the path, to be opened in it
  // When fd is -1 for a link on the way: where it lies and whose it is.
  // Otherwise errno tells the system's reason.
  std::string link;
  uid_t linkOwner = 0;
};

// The folder that holds the last name of path (made absolute against the
// current folder). The caller closes fd.
HoldingFolder OpenHoldingFolder(const std::string& path);

}  // namespace updater::platform
