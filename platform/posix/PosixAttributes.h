#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace updater::platform {

// The Windows attributes of an entry: read-only is the owner's missing write
// permission, hidden a name beginning with a dot.
std::uint32_t AttributesOf(const std::string& name, const struct stat& info);

// The entries of a folder given as a name inside an open folder (or a path
// with AT_FDCWD), each described without following a link.
std::optional<std::vector<FolderEntry>> ListFolderAt(int folder, const std::string& name);

}  // namespace updater::platform
