#pragma once

#include "platform/Handle.h"

namespace updater::platform {

// Handles of files and folders are descriptors shifted by one, so that no
// handle is zero.
inline Handle ToHandle(int fd) { return static_cast<Handle>(fd) + 1; }
inline int ToDescriptor(Handle handle) { return static_cast<int>(handle - 1); }

}  // namespace updater::platform
