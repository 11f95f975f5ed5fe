#pragma once

// Words of SQL text: unquoted identifiers and keywords.

#include <cstddef>
#include <string_view>

namespace scriptexec {

// Letters and "_" start a word; digits and "$" may follow. Bytes above 127
// are taken as letters, so a keyword is never found glued to other text.
constexpr bool IsWordStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}

constexpr bool IsWordChar(unsigned char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '$'; }

// True when word is keyword (given in capitals) in any letter case.
constexpr bool WordIs(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

// True when word begins with prefix (given in capitals) in any letter case.
constexpr bool WordStartsWith(std::string_view word, std::string_view prefix) {
  return word.size() >= prefix.size() && WordIs(word.substr(0, prefix.size()), prefix);
}

}  // namespace scriptexec
