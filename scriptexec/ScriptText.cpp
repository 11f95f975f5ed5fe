/*
 * Decides whether a script's bytes can be taken as Windows-1251 text. CheckScriptText looks for a
 * zero byte first and then asks Utf8Evidence, which walks the text sequence by sequence with
 * Utf8SequenceAt. The first problem found is returned with its line; nullopt lets the script
 * through. The functions only read the caller's view and keep no state between calls.
 */
#include "scriptexec/ScriptText.h"

#include <algorithm>
#include <cstring>

namespace scriptexec {
namespace {

std::uint32_t LineAt(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + at, '\n'));
}

// Length of the UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF, so
  // they start no sequence.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The first non-ASCII position when the whole text is valid UTF-8 with at
// least one multi-byte sequence; npos otherwise.
std::size_t Utf8Evidence(std::string_view text) {
  std::size_t first = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(text, at);
    // One byte that fits no sequence settles it for the whole text, however many valid sequences
    // came before.
    if (length == 0) return std::string_view::npos;
    if (first == std::string_view::npos) first = at;
    at += length;
  }
  return first;
}

}  // namespace

std::optional<TextProblem> CheckScriptText(std::string_view script) {
  // This check has to come first: Utf8Evidence would step over a zero byte as plain ASCII.
  if (const void* zero = std::memchr(script.data(), '\0', script.size())) {
    const std::size_t at = static_cast<const char*>(zero) - script.data();
    return TextProblem{LineAt(script, at),
                       "Скрипт содержит нулевой байт (строка " + std::to_string(LineAt(script, at)) +
                           "): это не текст в кодировке Windows-1251 (возможно, UTF-16)"};
  }
  const std::size_t utf8 = Utf8Evidence(script);
  // Pure ASCII also gives npos and passes, as it reads the same in both encodings.
  if (utf8 != std::string_view::npos) {
    return TextProblem{LineAt(script, utf8), "Скрипт записан в кодировке UTF-8 (строка " +
                                                 std::to_string(LineAt(script, utf8)) +
                                                 "), а ожидается Windows-1251"};
  }
  return std::nullopt;
}

}  // namespace scriptexec
