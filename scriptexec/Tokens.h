#pragma once

// The tokens of one statement that the splitter has already checked, so
// every comment, literal and quoted name in it is closed. Comments and
// blanks between tokens are skipped.

#include <algorithm>
#include <string_view>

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
    SkipBlanksAndComments();
    if (pos_ >= s_.size()) return {};
    const std::size_t start = pos_;
    const auto c = static_cast<unsigned char>(s_[pos_]);
    if ((c == 'q' || c == 'Q') && pos_ + 2 < s_.size() && s_[pos_ + 1] == '\'') {
      const char closer = Closer(s_[pos_ + 2]);
      pos_ += 3;
      while (pos_ + 1 < s_.size() && !(s_[pos_] == closer && s_[pos_ + 1] == '\'')) ++pos_;
      pos_ = std::min(pos_ + 2, s_.size());
      return {TokenKind::kLiteral, s_.substr(start, pos_ - start)};
    }
    if (IsWordStart(c)) {
      while (pos_ < s_.size() && IsWordChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      return {TokenKind::kWord, s_.substr(start, pos_ - start)};
    }
    if (c >= '0' && c <= '9') {
      while (pos_ < s_.size() && IsWordChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      return {TokenKind::kNumber, s_.substr(start, pos_ - start)};
    }
    if (c == '\'' || c == '"') {
      SkipQuoted(static_cast<char>(c));
      return {c == '\'' ? TokenKind::kLiteral : TokenKind::kQuotedName,
              s_.substr(start, pos_ - start)};
    }
    ++pos_;
    return {TokenKind::kSymbol, s_.substr(start, 1)};
  }

 private:
  static char Closer(char open) {
    switch (open) {
      case '(': return ')';
      case '[': return ']';
      case '{': return '}';
      case '<': return '>';
      default: return open;
    }
  }

  void SkipQuoted(char quote) {
    ++pos_;
    while (pos_ < s_.size()) {
      if (s_[pos_] == quote) {
        if (pos_ + 1 < s_.size() && s_[pos_ + 1] == quote) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        return;
      }
      ++pos_;
    }
  }

  void SkipBlanksAndComments() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        const std::size_t close = s_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? s_.size() : close + 2;
      } else if (c == '-' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '-') {
        const std::size_t newline = s_.find('\n', pos_);
        pos_ = newline == std::string_view::npos ? s_.size() : newline + 1;
      } else {
        return;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace scriptexec
