#pragma once

#include <string>
#include <string_view>

namespace updater::platform::win32 {

// The wide (UTF-16) calls take every name Windows can store; the ANSI ones
// only what the code page holds. Texts cross between the program's UTF-8
// and UTF-16 here.

// A byte that is not valid UTF-8 becomes U+FFFD, which no file name holds.
std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view wide);

}  // namespace updater::platform::win32
