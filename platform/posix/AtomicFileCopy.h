#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/FileSystem.h"

namespace updater::platform {

// Copies a regular file's bytes, owner, group, mode and times to a temporary
// file beside the target and renames it over the target, so the target is
// either the old file or the complete copy, never a part. The bytes move
// inside the kernel (copy_file_range, else sendfile, else read/write). The
// owner and group are kept where the process may set them; set-user-id and
// set-group-id only when both are kept. A symbolic link is copied as the
// link, never followed. With failIfExists an existing target is never
// replaced. False, with the target untouched, on every failure.
bool CopyFileAtomically(const std::string& from, const std::string& to, bool failIfExists);

// A name inside an open folder (a descriptor), or a path when the folder is
// AT_FDCWD.
struct FileAt {
  int folder;
  std::string name;
};

// The same between names inside open folders: nothing above the names is
// looked up again, so a folder renamed or swapped for a link meanwhile
// cannot redirect the copy. progress hears the bytes as CopyFileIn's does.
bool CopyFileAtomically(const FileAt& from, const FileAt& to, bool failIfExists,
                        const FileSystem::CopiedBytes& progress = {});

// Gives the open file or folder the source's owner and group where this
// process may (root may; others only a group they belong to), then its mode.
// Set-user-id and set-group-id stay only with both owner and group kept.
bool CopyOwnershipAndMode(int fd, const struct stat& source);

}  // namespace updater::platform
