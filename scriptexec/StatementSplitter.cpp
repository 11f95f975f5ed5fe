#include "scriptexec/StatementSplitter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "scriptexec/Words.h"

namespace scriptexec {
namespace {

enum CharClass : std::uint8_t {
  kOther,
  kBlank,
  kNewline,
  kWordStart,
  kDigit,
  kQuote,
  kDoubleQuote,
  kSlash,
  kMinus,
};

constexpr std::array<CharClass, 256> MakeClasses() {
  std::array<CharClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      classes[c] = kBlank;
    } else if (c == '\n') {
      classes[c] = kNewline;
    } else if (IsWordStart(static_cast<unsigned char>(c))) {
      classes[c] = kWordStart;
    } else if (c >= '0' && c <= '9') {
      classes[c] = kDigit;
    } else if (c == '\'') {
      classes[c] = kQuote;
    } else if (c == '"') {
      classes[c] = kDoubleQuote;
    } else if (c == '/') {
      classes[c] = kSlash;
    } else if (c == '-') {
      classes[c] = kMinus;
    } else {
      classes[c] = kOther;
    }
  }
  return classes;
}

constexpr std::array<CharClass, 256> kClasses = MakeClasses();

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsTrailingBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsTrailingBlank(text.front())) text.remove_prefix(1);
  return TrimRight(text);
}

// The closing character of a q'<open>...<close>' literal.
char QuoteCloser(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return open;
  }
}

class Splitter {
 public:
  explicit Splitter(std::string_view script) : s_(script) {}

  SplitResult Run() {
    while (SkipGap() && pos_ < s_.size() && ReadStatement()) {
    }
    return std::move(result_);
  }

 private:
  std::uint32_t CountLines(std::size_t from, std::size_t to) const {
    return static_cast<std::uint32_t>(std::count(s_.data() + from, s_.data() + to, '\n'));
  }

  void Fail(SplitFault fault, std::size_t from, std::uint32_t line, std::string message) {
    result_.problem = SplitProblem{fault, TrimRight(s_.substr(from)), line, std::move(message)};
  }

  // Skips a block comment at pos_ ("/*"). pieceStart/pieceLine name the
  // statement (or the comment itself) a failure is reported for.
  bool SkipBlockComment(std::size_t pieceStart, std::uint32_t pieceLine) {
    const std::size_t close = s_.find("*/", pos_ + 2);
    if (close == std::string_view::npos) {
      Fail(SplitFault::kUnterminatedComment, pieceStart, pieceLine,
           "Комментарий, начатый в строке " + std::to_string(line_) +
               ", не закрыт до конца скрипта");
      return false;
    }
    line_ += CountLines(pos_, close);
    pos_ = close + 2;
    return true;
  }

  void SkipLineComment() {
    const void* newline = std::memchr(s_.data() + pos_, '\n', s_.size() - pos_);
    pos_ = newline ? static_cast<const char*>(newline) - s_.data() : s_.size();
  }

  // Skips what stands between statements: blanks and comments.
  bool SkipGap() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      const CharClass cls = kClasses[static_cast<unsigned char>(c)];
      if (cls == kNewline) {
        ++line_;
        ++pos_;
      } else if (cls == kBlank) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        if (!SkipBlockComment(pos_, line_)) return false;
      } else if (c == '-' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '-') {
        SkipLineComment();
      } else {
        return true;
      }
    }
    return true;
  }

  // Skips a text enclosed in quote characters (doubled inside) from pos_.
  bool SkipQuoted(char quote) {
    std::size_t at = pos_ + 1;
    for (;;) {
      const void* found = std::memchr(s_.data() + at, quote, s_.size() - at);
      if (!found) return false;
      const std::size_t close = static_cast<const char*>(found) - s_.data();
      if (close + 1 < s_.size() && s_[close + 1] == quote) {
        at = close + 2;
        continue;
      }
      line_ += CountLines(pos_, close);
      pos_ = close + 1;
      return true;
    }
  }

  // Skips q'<open>...<close>' with pos_ at its opening quote.
  bool SkipAlternativeLiteral() {
    if (pos_ + 1 >= s_.size()) return false;
    const char closer = QuoteCloser(s_[pos_ + 1]);
    std::size_t at = pos_ + 2;
    for (;;) {
      const void* found = std::memchr(s_.data() + at, closer, s_.size() - at);
      if (!found) return false;
      const std::size_t close = static_cast<const char*>(found) - s_.data();
      if (close + 1 < s_.size() && s_[close + 1] == '\'') {
        line_ += CountLines(pos_, close);
        pos_ = close + 2;
        return true;
      }
      at = close + 1;
    }
  }

  std::size_t WordEnd(std::size_t from) const {
    while (from < s_.size() && IsWordChar(static_cast<unsigned char>(s_[from]))) ++from;
    return from;
  }

  bool AtTerminator() const {
    return s_.compare(pos_, terminator_.size(), terminator_) == 0;
  }

  bool Emit(std::size_t start, std::uint32_t line, std::string_view first,
            std::string_view second, std::size_t afterSecond) {
    Statement statement{TrimRight(s_.substr(start, pos_ - start)), line, false};
    pos_ += terminator_.size();
    if (statement.text.empty()) return true;  // a lone terminator
    if (!first.empty() && !second.empty() && WordIs(first, "SET") &&
        (WordIs(second, "TERM") || WordIs(second, "TERMINATOR"))) {
      const std::string_view next = Trim(s_.substr(afterSecond, start + statement.text.size() - afterSecond));
      const bool valid = !next.empty() && std::none_of(next.begin(), next.end(), [](char c) {
        return IsTrailingBlank(c) || c == '\'' || c == '"';
      });
      if (!valid) {
        Fail(SplitFault::kBadTerminator, start, line,
             "SET TERM: новый терминатор должен быть непустым текстом без пробелов и кавычек");
        return false;
      }
      terminator_ = next;
      statement.setsTerminator = true;
    }
    result_.statements.push_back(statement);
    return true;
  }

  bool ReadStatement() {
    const std::size_t start = pos_;
    const std::uint32_t line = line_;
    int words = 0;
    std::string_view first;
    std::string_view second;
    std::size_t afterSecond = 0;
    // EXECUTE BLOCK: terminators count only right after the END that closes
    // the outermost BEGIN.
    bool block = false;
    int depth = 0;
    bool outerIsBegin = false;  // not a CASE among the declarations
    bool blockClosed = false;

    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == terminator_[0] && (!block || blockClosed) && AtTerminator()) {
        return Emit(start, line, first, second, afterSecond);
      }
      switch (kClasses[static_cast<unsigned char>(c)]) {
        case kNewline:
          ++line_;
          ++pos_;
          continue;
        case kBlank:
          ++pos_;
          continue;
        case kQuote:
          if (!SkipQuoted('\'')) {
            Fail(SplitFault::kUnterminatedLiteral, start, line,
                 "Строковая константа, начатая в строке " + std::to_string(line_) +
                     ", не закрыта до конца скрипта");
            return false;
          }
          ++words;
          break;
        case kDoubleQuote:
          if (!SkipQuoted('"')) {
            Fail(SplitFault::kUnterminatedIdentifier, start, line,
                 "Имя в двойных кавычках, начатое в строке " + std::to_string(line_) +
                     ", не закрыто до конца скрипта");
            return false;
          }
          ++words;
          break;
        case kSlash:
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
            if (!SkipBlockComment(start, line)) return false;
            continue;  // a comment changes nothing around it
          }
          ++pos_;
          break;
        case kMinus:
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '-') {
            SkipLineComment();
            continue;
          }
          ++pos_;
          break;
        case kWordStart: {
          const std::size_t end = WordEnd(pos_ + 1);
          const std::string_view word = s_.substr(pos_, end - pos_);
          if (end - pos_ == 1 && (c == 'q' || c == 'Q') && end < s_.size() && s_[end] == '\'') {
            const std::uint32_t literalLine = line_;
            pos_ = end;
            if (!SkipAlternativeLiteral()) {
              Fail(SplitFault::kUnterminatedLiteral, start, line,
                   "Строковая константа, начатая в строке " + std::to_string(literalLine) +
                       ", не закрыта до конца скрипта");
              return false;
            }
            ++words;
            break;
          }
          if (words == 0) {
            first = word;
          } else if (words == 1) {
            second = word;
            afterSecond = end;
            block = WordIs(first, "EXECUTE") && WordIs(word, "BLOCK");
          }
          ++words;
          pos_ = end;
          if (block) {
            const bool begin = WordIs(word, "BEGIN");
            if (begin || WordIs(word, "CASE")) {
              if (depth++ == 0) outerIsBegin = begin;
            } else if (depth > 0 && WordIs(word, "END")) {
              blockClosed = --depth == 0 && outerIsBegin;
              continue;
            }
          }
          break;
        }
        case kDigit:
          pos_ = WordEnd(pos_ + 1);
          ++words;
          break;
        case kOther:
          ++pos_;
          break;
      }
      blockClosed = false;
    }

    if (block && !blockClosed) {
      Fail(SplitFault::kUnterminatedBlock, start, line,
           "EXECUTE BLOCK не закрыт до конца скрипта: нет END к его внешнему BEGIN");
    } else {
      Fail(SplitFault::kUnterminatedStatement, start, line,
           "Expected end of statement, encountered EOF");
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::string_view terminator_ = ";";
  SplitResult result_;
};

}  // namespace

SplitResult SplitScript(std::string_view script) { return Splitter(script).Run(); }

}  // namespace scriptexec
