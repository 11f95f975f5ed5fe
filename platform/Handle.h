#pragma once

#include <cstdint>

namespace updater::platform {

// An opaque handle of the operating system (service, key, process, file,
// library). Zero is never a valid handle.
using Handle = std::uintptr_t;
inline constexpr Handle kNoHandle = 0;

}  // namespace updater::platform
