#pragma once

#include <string>
#include <string_view>

namespace updater {

// The SHA-256 of the bytes as 64 lower-case hexadecimal digits (libgcrypt).
std::string Sha256Hex(std::string_view bytes);

}  // namespace updater
