#pragma once

// Checks of a script's text as a whole, made before anything is executed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scriptexec {

struct TextProblem {
  std::uint32_t line = 0;  // where it was found, from 1
  std::string message;     // UTF-8
};

// A script is Windows-1251 text: no zero byte (a UTF-16 file has them), and
// not UTF-8 (whose Cyrillic letters would reach the database as pairs of
// wrong letters). Windows-1251 Russian text is practically never valid UTF-8,
// since its lower-case letters are bytes 0xE0..0xFF that UTF-8 allows only
// before two continuation bytes.
std::optional<TextProblem> CheckScriptText(std::string_view script);

}  // namespace scriptexec
