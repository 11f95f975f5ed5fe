/*
 * Cuts SQL text into pieces, one per call: LexemeAt picks the kind from the first character or two
 * and finds where the piece ends. No state is kept, so a caller goes through a text by passing the
 * returned end as the next position. Each lexeme takes at least one character, so such a walk
 * always advances.
 */
#include "scriptexec/Lexer.h"

#include <cstring>

#include "scriptexec/Words.h"

namespace scriptexec {
namespace {

// from may equal the size, which searches nothing; beyond it the length would wrap around.
std::size_t Find(std::string_view text, char c, std::size_t from) {
  const void* found = std::memchr(text.data() + from, c, text.size() - from);
  return found ? static_cast<const char*>(found) - text.data() : std::string_view::npos;
}

bool NextIs(std::string_view text, std::size_t at, char c) {
  return at + 1 < text.size() && text[at + 1] == c;
}

Lexeme Unclosed(LexemeKind kind, std::string_view text) { return {kind, text.size(), false}; }

// Text enclosed in quote characters, a quote doubled inside standing for
// one; at is the opening quote.
Lexeme Quoted(LexemeKind kind, std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t from = at + 1;;) {
    const std::size_t close = Find(text, quote, from);
    if (close == std::string_view::npos) return Unclosed(kind, text);
    // In 'it''s' the quote at 3 has another after it, so the search resumes at 5 and the literal
    // ends after the quote at 6.
    if (NextIs(text, close, quote)) {
      from = close + 2;
      continue;
    }
    return {kind, close + 1};
  }
}

// The closing character of a q'<open>...<close>' literal.
char Closer(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
  }
}

// q'<open>...<close>' with at on the q and the opening character present.
Lexeme AlternativeLiteral(std::string_view text, std::size_t at) {
  const char closer = Closer(text[at + 2]);
  for (std::size_t from = at + 3;;) {
    const std::size_t close = Find(text, closer, from);
    if (close == std::string_view::npos) return Unclosed(LexemeKind::kLiteral, text);
    // The closer counts only with a quote right after it: q'(a)b)' goes past the bracket at 4 and
    // ends after the one at 6 and its quote.
    if (NextIs(text, close, '\'')) return {LexemeKind::kLiteral, close + 2};
    from = close + 1;
  }
}

std::size_t WordEnd(std::string_view text, std::size_t from) {
  while (from < text.size() && IsWordChar(static_cast<unsigned char>(text[from]))) ++from;
  return from;
}

}  // namespace

Lexeme LexemeAt(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (IsBlank(c)) {
    std::size_t end = at + 1;
    while (end < text.size() && IsBlank(text[end])) ++end;
    return {LexemeKind::kBlank, end};
  }
  if (c == '/' && NextIs(text, at, '*')) {
    const std::size_t close = text.find("*/", at + 2);
    if (close == std::string_view::npos) return Unclosed(LexemeKind::kBlockComment, text);
    return {LexemeKind::kBlockComment, close + 2};
  }
  if (c == '-' && NextIs(text, at, '-')) {
    const std::size_t newline = Find(text, '\n', at);
    return {LexemeKind::kLineComment, newline == std::string_view::npos ? text.size() : newline};
  }
  if (c == '\'') return Quoted(LexemeKind::kLiteral, text, at);
  if (c == '"') return Quoted(LexemeKind::kQuotedName, text, at);
  // A q and a quote with nothing after them is the word q and an open
  // literal.
  if ((c == 'q' || c == 'Q') && NextIs(text, at, '\'') && at + 2 < text.size()) {
    // This comes before the word test, which would otherwise take the q as a name.
    return AlternativeLiteral(text, at);
  }
  const auto byte = static_cast<unsigned char>(c);
  if (IsWordStart(byte)) return {LexemeKind::kWord, WordEnd(text, at + 1)};
  // A decimal point is not included, so 1.5 comes out as number, symbol, number.
  if (byte >= '0' && byte <= '9') return {LexemeKind::kNumber, WordEnd(text, at + 1)};
  return {LexemeKind::kSymbol, at + 1};
}

}  // namespace scriptexec
