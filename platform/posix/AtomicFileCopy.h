#pragma once

#include <string>

namespace updater::platform {

// Copies a regular file's bytes, mode and times to a temporary file beside
// the target and renames it over the target, so the target is either the
// old file or the complete copy, never a part. The bytes move inside the
// kernel (copy_file_range, else sendfile, else read/write). With
// failIfExists an existing target is never replaced. False, with the
// target untouched, on every failure.
bool CopyFileAtomically(const std::string& from, const std::string& to, bool failIfExists);

}  // namespace updater::platform
