#pragma once

#include <string>

namespace updater::platform {

// Where an open file or folder is now, as /proc/self/fd tells it (the path
// its last rename gave it, whatever path it was opened by); empty when that
// cannot be read.
std::string DescriptorPath(int fd);

}  // namespace updater::platform
