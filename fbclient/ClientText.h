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

// A message of the server (a status vector's text) in UTF-8. The server puts
// the names of database objects into it in the connection's character set,
// and file names as the bytes it was given: the client's code page (UTF-8
// here, Windows-1251 on Windows). So only a Windows-1251 connection on
// Windows gives a message of one code page; every other has both.
std::string ServerMessageToUtf8(std::string_view message, std::string_view connectionCharacterSet);

}  // namespace updater::fbclient
