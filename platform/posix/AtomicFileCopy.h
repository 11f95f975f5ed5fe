#pragma once

#include <string>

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

}  // namespace updater::platform
