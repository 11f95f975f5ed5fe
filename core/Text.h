#pragma once

#include <string>
#include <string_view>

namespace updater {

// Text is UTF-8 inside the program. These convert where bytes cross a
// boundary that speaks Windows-1251 (the Russian ANSI code page).

// Every Windows-1251 byte has a character (0x98, unassigned, maps to U+0098
// as Windows itself does), so this never loses anything.
std::string Windows1251ToUtf8(std::string_view text);

// Text of two code pages at once: each well-formed multi-byte UTF-8
// sequence is taken as UTF-8, every other byte as Windows-1251. A Windows-1251
// text is rarely well-formed UTF-8 (a capital letter would have to stand
// right before one of "Ђ".."ї", such as "ё" or "»").
std::string Utf8OrWindows1251ToUtf8(std::string_view text);

// A character with no Windows-1251 form, and a byte that is not valid UTF-8,
// become "?".
std::string Utf8ToWindows1251(std::string_view text);

// Upper-cases the Latin letters a to z only, as the system's ANSI
// comparisons of executable and file names do.
std::string UpperLatin(std::string_view text);

// Appends the code point (at most U+FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

// The platform's ANSI code page: Windows-1251 on Windows, UTF-8 elsewhere,
// where these return the text unchanged.
std::string ToAnsiCodePage(std::string_view utf8);
std::string FromAnsiCodePage(std::string_view ansi);

}  // namespace updater
