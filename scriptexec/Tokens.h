#pragma once

// The tokens of one statement that the splitter has already checked, so
// every comment, literal and quoted name in it is closed. Comments and
// blanks between tokens are skipped.

#include <string_view>

#include "scriptexec/Lexer.h"
#include "scriptexec/Words.h"

namespace scriptexec {

enum class TokenKind { kEnd, kWord, kNumber, kLiteral, kQuotedName, kSymbol };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;
};

class Tokens {
 public:
  explicit Tokens(std::string_view text) : s_(text) {}

  Token Next() {
    while (pos_ < s_.size()) {
      const std::size_t start = pos_;
      const Lexeme lexeme = LexemeAt(s_, start);
      pos_ = lexeme.end;
      const std::string_view text = s_.substr(start, pos_ - start);
      switch (lexeme.kind) {
        case LexemeKind::kBlank:
        case LexemeKind::kBlockComment:
        case LexemeKind::kLineComment: continue;
        case LexemeKind::kWord: return {TokenKind::kWord, text};
        case LexemeKind::kNumber: return {TokenKind::kNumber, text};
        case LexemeKind::kLiteral: return {TokenKind::kLiteral, text};
        case LexemeKind::kQuotedName: return {TokenKind::kQuotedName, text};
        case LexemeKind::kSymbol: return {TokenKind::kSymbol, text};
      }
    }
    return {};
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace scriptexec
