#pragma once

#include <cstdint>

#include "platform/SystemError.h"

namespace updater::platform::win32 {

// The error of a GetLastError code: its kind and the system's message for
// it, in the system's language.
SystemError Win32Error(std::uint32_t code);

}  // namespace updater::platform::win32
