/*
 * Cuts a script into statements by walking it lexeme by lexeme, so a terminator inside a comment,
 * literal or quoted name is passed over. Run alternates between skipping the gap before a
 * statement and reading the statement up to its terminator; Emit then stores it and, for a SET
 * TERM, changes the terminator for what follows. The first failure is recorded as the problem and
 * ends the pass, and the statements found before it are kept.
 */
#include "scriptexec/StatementSplitter.h"

#include <algorithm>

#include "scriptexec/Lexer.h"
#include "scriptexec/Words.h"

namespace scriptexec {
namespace {

// Cuts at the end only, so offsets into the text still count from the same start; Emit relies on
// that.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return TrimRight(text);
}

bool IsGap(LexemeKind kind) {
  return kind == LexemeKind::kBlank || kind == LexemeKind::kBlockComment ||
         kind == LexemeKind::kLineComment;
}

class Splitter {
 public:
  explicit Splitter(std::string_view script) : s_(script) {}

  SplitResult Run() {
    // A false from either step means the problem is already recorded; running out of script in a
    // gap is the normal end.
    while (SkipGap() && pos_ < s_.size() && ReadStatement()) {
    }
    // Moved out, so a Splitter serves one Run.
    return std::move(result_);
  }

 private:
  // The line of s_[at]. Lines are counted once, as the splitter moves on:
  // at never goes back.
  std::uint32_t LineAt(std::size_t at) {
    line_ += static_cast<std::uint32_t>(std::count(s_.data() + counted_, s_.data() + at, '\n'));
    counted_ = at;
    return line_;
  }

  void Fail(SplitFault fault, std::size_t from, std::uint32_t line, std::string message) {
    result_.problem = SplitProblem{fault, TrimRight(s_.substr(from)), line, std::move(message)};
  }

  // The script ends inside the comment, literal or quoted name that starts
  // at `at`. pieceStart/pieceLine name the statement (or the comment
  // itself) the failure is reported for.
  void FailUnclosed(LexemeKind kind, std::size_t at, std::size_t pieceStart, std::uint32_t pieceLine) {
    const std::string line = std::to_string(LineAt(at));
    switch (kind) {
      case LexemeKind::kBlockComment:
        Fail(SplitFault::kUnterminatedComment, pieceStart, pieceLine,
             "Комментарий, начатый в строке " + line + ", не закрыт до конца скрипта");
        return;
      case LexemeKind::kQuotedName:
        Fail(SplitFault::kUnterminatedIdentifier, pieceStart, pieceLine,
             "Имя в двойных кавычках, начатое в строке " + line + ", не закрыто до конца скрипта");
        return;
      default:  // a literal
        Fail(SplitFault::kUnterminatedLiteral, pieceStart, pieceLine,
             "Строковая константа, начатая в строке " + line + ", не закрыта до конца скрипта");
        return;
    }
  }

  // Skips what stands between statements: blanks and comments.
  bool SkipGap() {
    while (pos_ < s_.size()) {
      const Lexeme lexeme = LexemeAt(s_, pos_);
      if (!IsGap(lexeme.kind)) return true;
      if (!lexeme.closed) {
        FailUnclosed(lexeme.kind, pos_, pos_, LineAt(pos_));
        return false;
      }
      pos_ = lexeme.end;
    }
    return true;
  }

  // Near the end of the script compare takes only what is left, so half of a two-character
  // terminator does not match.
  bool AtTerminator() const { return s_.compare(pos_, terminator_.size(), terminator_) == 0; }

  bool Emit(std::size_t start, std::uint32_t line, std::string_view first, std::string_view second,
            std::size_t afterSecond) {
    Statement statement{TrimRight(s_.substr(start, pos_ - start)), line, false};
    pos_ += terminator_.size();
    if (statement.text.empty()) return true;  // a lone terminator
    if (!first.empty() && !second.empty() && WordIs(first, "SET") &&
        (WordIs(second, "TERM") || WordIs(second, "TERMINATOR"))) {
      // For "SET TERM ^ ;" at offset 0 the text has 10 characters and afterSecond is 8, so " ^" is
      // left and trims to "^".
      const std::string_view next = Trim(
          s_.substr(afterSecond, start + statement.text.size() - afterSecond));
      const bool valid = !next.empty() && std::none_of(next.begin(), next.end(), [](char c) {
        return IsBlank(c) || c == '\'' || c == '"';
      });
      if (!valid) {
        Fail(SplitFault::kBadTerminator, start, line,
             "SET TERM: новый терминатор должен быть непустым текстом без пробелов и кавычек");
        return false;
      }
      // The old terminator has already ended this statement. The new one is never empty, which the
      // terminator_[0] test in ReadStatement depends on.
      terminator_ = next;
      statement.setsTerminator = true;
    }
    result_.statements.push_back(statement);
    return true;
  }

  bool ReadStatement() {
    const std::size_t start = pos_;
    const std::uint32_t line = LineAt(start);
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
      // Tested before the lexeme is read, since the terminator may be any text, and only where a
      // lexeme starts.
      if (s_[pos_] == terminator_[0] && (!block || blockClosed) && AtTerminator()) {
        return Emit(start, line, first, second, afterSecond);
      }
      const std::size_t at = pos_;
      const Lexeme lexeme = LexemeAt(s_, at);
      if (!lexeme.closed) {
        FailUnclosed(lexeme.kind, at, start, line);
        return false;
      }
      pos_ = lexeme.end;
      switch (lexeme.kind) {
        case LexemeKind::kBlank:
        case LexemeKind::kBlockComment:
        case LexemeKind::kLineComment: continue;  // changes nothing around it
        case LexemeKind::kNumber:
        case LexemeKind::kLiteral:
        case LexemeKind::kQuotedName: ++words; break;
        case LexemeKind::kSymbol: break;
        case LexemeKind::kWord: {
          const std::string_view word = s_.substr(at, pos_ - at);
          if (words == 0) {
            first = word;
          } else if (words == 1) {
            second = word;
            afterSecond = pos_;
            // Settled at the second word; comments between the two words are not counted, so they
            // do not hide a block.
            block = WordIs(first, "EXECUTE") && WordIs(word, "BLOCK");
          }
          ++words;
          if (block) {
            const bool begin = WordIs(word, "BEGIN");
            if (begin || WordIs(word, "CASE")) {
              // CASE is closed by END too, so it has to be counted: BEGIN CASE END END takes depth
              // through 1, 2, 1, 0, and only the last END closes the block.
              if (depth++ == 0) outerIsBegin = begin;
            } else if (depth > 0 && WordIs(word, "END")) {
              blockClosed = --depth == 0 && outerIsBegin;
              // Skips the reset below, which would undo blockClosed at once.
              continue;
            }
          }
          break;
        }
      }
      // Anything but blanks and comments after the closing END makes terminators plain text again.
      blockClosed = false;
    }

    if (block && !blockClosed) {
      Fail(SplitFault::kUnterminatedBlock, start, line,
           "EXECUTE BLOCK не закрыт до конца скрипта: нет END к его внешнему BEGIN");
    } else {
      // Even the last statement needs its terminator, and so does a block whose END was found.
      Fail(SplitFault::kUnterminatedStatement, start, line, "Expected end of statement, encountered EOF");
    }
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::size_t counted_ = 0;  // where line_ was counted up to
  std::string_view terminator_ = ";";
  SplitResult result_;
};

}  // namespace

SplitResult SplitScript(std::string_view script) { return Splitter(script).Run(); }

}  // namespace scriptexec
