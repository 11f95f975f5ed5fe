#pragma once

// The pieces SQL text is made of. The splitter (where a statement ends) and
// the tokens (what a statement says) both read text through this, so they
// always agree on where a literal, a quoted name or a comment ends.

#include <cstddef>
#include <string_view>

namespace scriptexec {

enum class LexemeKind {
  kBlank,         // a run of blanks and line breaks
  kBlockComment,  // /* ... */
  kLineComment,   // -- up to the line break, which is left to the next blank
  kWord,          // a keyword or an unquoted name (Words.h)
  kNumber,        // a digit and the word characters that follow it
  kLiteral,       // '...' with quotes doubled inside, or q'<open>...<close>'
  kQuotedName,    // "..." with quotes doubled inside
  kSymbol,        // any other single character
};

struct Lexeme {
  LexemeKind kind = LexemeKind::kSymbol;
  std::size_t end = 0;  // one past its last character
  // False for a comment, literal or quoted name still open where the text
  // ends; end is then the end of the text.
  bool closed = true;
};

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The lexeme that starts at text[at]; at < text.size().
Lexeme LexemeAt(std::string_view text, std::size_t at);

}  // namespace scriptexec
