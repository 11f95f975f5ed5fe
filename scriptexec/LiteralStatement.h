#pragma once

// Plain DML whose values are all literals, in one of these forms:
//
//   INSERT INTO <table> [(<columns>)] VALUES (<literal>, ...)
//   UPDATE <table> SET <column> = <literal>, ... [WHERE <condition>]
//   DELETE FROM <table> WHERE <condition>
//
// where <condition> is <column> = <literal> [AND <column> = <literal> ...]
// and each literal is NULL, a number without exponent (an optional sign,
// digits, an optional fraction) or a string in single quotes.
//
// A run of such statements of one shape (the same text around the same
// kinds of values) runs as one EXECUTE BLOCK that takes the values as
// parameters: the server compiles it once and runs it again for every later
// run of that shape, instead of compiling every statement. The literals
// only ever stand where a value is stored or compared with a column, and
// the parameters carry the literal's own type (an exact number of its
// scale, a string in the connection's character set), so the columns get,
// and the conditions compare with, what the literals would give.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scriptexec {

struct LiteralValue {
  enum Kind { kNull, kNumber, kString } kind = kNull;
  // kNumber: the value with its decimal point taken away (1.50 -> 150).
  std::int64_t number = 0;
  int scale = 0;     // digits after the decimal point
  std::string text;  // kString: the bytes, inner quotes undoubled
};

struct LiteralStatement {
  // The statement's text around its values, as written: one piece more
  // than there are values.
  std::vector<std::string_view> pieces;
  std::vector<LiteralValue> values;
};

// Up to 18 digits per number: the values the server takes as exact
// numbers. nullopt for anything else.
std::optional<LiteralStatement> ParseLiteralStatement(std::string_view text);

// Whether two statements can share one parameterised block.
bool SameShape(const LiteralStatement& a, const LiteralStatement& b);

// Whether next can join a run whose parameters have the types of shape's
// values. A NULL fits a parameter of any type (it goes as a NULL of that
// type, which stores and compares as the literal NULL does), and a place
// where the run has had only NULLs takes the type of next's value: shape
// is updated. shape's value texts are not used.
bool JoinShape(LiteralStatement& shape, const LiteralStatement& next);

// The EXECUTE BLOCK for a run of statements of one shape; stringLengths[i]
// is the declared length of the i-th value when it is a string. Parameters
// are numbered row by row, in the order of the values.
std::string ParameterisedBlock(const LiteralStatement& shape, std::size_t rows,
                               const std::vector<std::size_t>& stringLengths,
                               const std::string& characterSet);

// The same block for up to `capacity` statements, whose first parameter,
// RUN_ROWS, tells how many of them run: one prepared block serves every
// shorter run of the shape. The parameters of the rows that do not run are
// NULLs.
std::string GuardedParameterisedBlock(const LiteralStatement& shape, std::size_t capacity,
                                      const std::vector<std::size_t>& stringLengths,
                                      const std::string& characterSet);

// The declared length of a string parameter for a value of this length:
// one of a few sizes, so that runs of one shape share their block.
std::size_t StringParameterLength(std::size_t length);

}  // namespace scriptexec
