#pragma once

// Splits a script into statements in one pass, the way Firebird's isql reads
// a script, plus one rule of its own: an EXECUTE BLOCK under ";" runs up to
// the END that closes its outermost BEGIN.
//
//   - The terminator is ";" at the start; "SET TERM <new>" (ended by the
//     current terminator) changes it, to any text without blanks.
//   - Block comments /* */ and line comments -- stand anywhere; string
//     literals '...' (quotes doubled inside, line breaks allowed), Firebird's
//     q'{...}' literals and double-quoted identifiers are opaque.
//   - Keywords are matched in any letter case, as whole words only.
//
// Statements are views into the script; nothing of it is copied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scriptexec {

struct Statement {
  // As written: from its first word up to the terminator, without the
  // terminator and without the blanks before it.
  std::string_view text;
  std::uint32_t line = 0;       // where the text starts, from 1
  bool setsTerminator = false;  // a SET TERM, already carried out
};

enum class SplitFault {
  kUnterminatedStatement,
  kUnterminatedComment,
  kUnterminatedLiteral,
  kUnterminatedIdentifier,
  kUnterminatedBlock,
  kBadTerminator,
};

// Why the script cannot be split to its end: the piece that is left (as
// written, from its first word) and the line where it starts.
struct SplitProblem {
  SplitFault fault;
  std::string_view text;
  std::uint32_t line = 0;
  std::string message;  // UTF-8
};

struct SplitResult {
  std::vector<Statement> statements;  // the complete ones before any problem
  std::optional<SplitProblem> problem;
};

SplitResult SplitScript(std::string_view script);

}  // namespace scriptexec
