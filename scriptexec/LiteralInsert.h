#pragma once

// An INSERT whose values are all plain literals:
//
//   INSERT INTO <table> [(<columns>)] VALUES (<literal>, ...)
//
// with each literal NULL, a number without exponent (an optional sign,
// digits, an optional fraction) or a string in single quotes. A run of such
// inserts with the same target and the same kinds of values runs as one
// EXECUTE BLOCK that takes the values as parameters: the server compiles it
// once and runs it again for every later run of the same shape, instead of
// compiling every statement. The parameters carry the literal's own type
// (an exact number of its scale, a string in the connection's character
// set), so the columns get the values the literals would give them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scriptexec {

struct InsertValue {
  enum Kind { kNull, kNumber, kString } kind = kNull;
  // kNumber: the value with its decimal point taken away (1.50 -> 150).
  std::int64_t number = 0;
  int scale = 0;  // digits after the decimal point
  std::string text;  // kString: the bytes, inner quotes undoubled
};

struct LiteralInsert {
  std::string_view target;  // "INSERT INTO <table> [(<columns>)]" as written
  std::vector<InsertValue> values;
};

// Up to 18 digits per number: the values the server takes as exact
// numbers. nullopt for anything else.
std::optional<LiteralInsert> ParseLiteralInsert(std::string_view text);

// Whether two inserts can share one parameterised block.
bool SameShape(const LiteralInsert& a, const LiteralInsert& b);

// The EXECUTE BLOCK for a run of inserts of one shape; stringLengths[i] is
// the declared length of the i-th value when it is a string. Parameters are
// numbered row by row, in the order of the values.
std::string ParameterisedBlock(const LiteralInsert& shape, std::size_t rows,
                               const std::vector<std::size_t>& stringLengths,
                               const std::string& characterSet);

// The declared length of a string parameter for a value of this length:
// one of a few sizes, so that runs of one shape share their block.
std::size_t StringParameterLength(std::size_t length);

}  // namespace scriptexec
