#pragma once

#include "platform/SystemError.h"

namespace updater::platform {

// The error of an errno value: its kind and the C library's text for it.
SystemError PosixError(int error);

}  // namespace updater::platform
