#pragma once

// The one rule for texts bound for the Firebird server. Inside the program
// text is UTF-8; the client library reads database file names, user names,
// passwords and role names in the platform's ANSI code page (Windows-1251
// on Windows, UTF-8 here) and converts them for the server itself. So every
// caller - the administration calls, the database connection and the script
// runner's connect string alike - hands the library the same bytes for the
// same text, and a password typed once opens every one of them.
//
// On Linux the client library converts these texts by the code page of the
// process's locale (LC_CTYPE), so the program runs with a UTF-8 one: the
// window toolkit takes it from the environment at start-up. In the plain
// "C" locale the library refuses every letter beyond ASCII.

#include <string>
#include <string_view>

#include "core/Text.h"

namespace updater::fbclient {

inline std::string ToClientText(std::string_view utf8) { return ToAnsiCodePage(utf8); }

}  // namespace updater::fbclient
