/*
 * Recognises INSERT statements made only of plain literals and writes the EXECUTE BLOCK that runs
 * several of them with parameters. ParseLiteralInsert takes one statement apart, SameShape tells
 * whether two can share a block, and ParameterisedBlock writes its text with a "?" for each value;
 * the values themselves are not in it. Parsing is strict: at the first token that does not fit, it
 * returns nullopt.
 */
#include "scriptexec/LiteralInsert.h"

#include "scriptexec/Tokens.h"

namespace scriptexec {
namespace {

// Any number of 18 digits fits in 64 signed bits, so neither the sum in ReadNumber nor its
// negation can overflow.
constexpr int kMaxDigits = 18;

bool Is(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::kWord && WordIs(token.text, keyword);
}

bool IsSymbol(const Token& token, char c) {
  return token.kind == TokenKind::kSymbol && token.text.size() == 1 && token.text[0] == c;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A number from its tokens: [sign] digits [. digits]. Consumes them from
// tokens; token is the first one. False when the form is anything else.
bool ReadNumber(Tokens& tokens, Token& token, InsertValue& value) {
  bool negative = false;
  if (IsSymbol(token, '-') || IsSymbol(token, '+')) {
    negative = token.text[0] == '-';
    token = tokens.Next();
  }
  // Tokens already taken are not given back on failure; ParseLiteralInsert then gives up the whole
  // statement.
  if (token.kind != TokenKind::kNumber || !AllDigits(token.text)) return false;
  std::string digits(token.text);
  token = tokens.Next();
  int scale = 0;
  if (IsSymbol(token, '.')) {
    // The fraction must follow the point at once: "1.5", not "1. 5".
    const Token fraction = tokens.Next();
    if (fraction.kind != TokenKind::kNumber || !AllDigits(fraction.text) ||
        fraction.text.data() != token.text.data() + 1) {
      return false;
    }
    // The digits are joined and the point is kept as the scale: -0.05 gives the digits 005, scale
    // 2 and number -5.
    digits += fraction.text;
    scale = static_cast<int>(fraction.text.size());
    token = tokens.Next();
  }
  const std::size_t first = digits.find_first_not_of('0');
  // Leading zeros do not count towards the limit, and a number of zeros alone has no first digit
  // to count from.
  if (first != std::string::npos && digits.size() - first > kMaxDigits) return false;
  // Checked separately, because a fraction of 18 zeros and a 1 has one significant digit but scale
  // 19, more than NUMERIC(18, n) can declare.
  if (scale > kMaxDigits) return false;
  std::int64_t number = 0;
  for (char c : digits) number = number * 10 + (c - '0');
  value.kind = InsertValue::kNumber;
  value.number = negative ? -number : number;
  value.scale = scale;
  return true;
}

// Expects both outer quotes and skips them. For 'it''s' it copies the quote at 3, steps over the
// one at 4 and returns it's.
std::string Unquoted(std::string_view literal) {
  std::string text;
  text.reserve(literal.size());
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    text += literal[i];
    if (literal[i] == '\'') ++i;  // a doubled quote stands for one
  }
  return text;
}

}  // namespace

std::optional<LiteralInsert> ParseLiteralInsert(std::string_view text) {
  Tokens tokens(text);
  if (!Is(tokens.Next(), "INSERT") || !Is(tokens.Next(), "INTO")) return std::nullopt;
  if (tokens.Next().kind != TokenKind::kWord) return std::nullopt;

  Token token = tokens.Next();
  if (IsSymbol(token, '(')) {
    for (;;) {
      if (tokens.Next().kind != TokenKind::kWord) return std::nullopt;
      token = tokens.Next();
      if (IsSymbol(token, ')')) break;
      if (!IsSymbol(token, ',')) return std::nullopt;
    }
    token = tokens.Next();
  }
  if (!Is(token, "VALUES")) return std::nullopt;

  LiteralInsert insert;
  // The target is everything before VALUES, as a view into text, so text must outlive the result.
  // Trailing blanks are cut so that a space or a line break before VALUES makes no difference to
  // SameShape.
  std::string_view target = text.substr(0, static_cast<std::size_t>(token.text.data() - text.data()));
  while (!target.empty() && static_cast<unsigned char>(target.back()) <= ' ') target.remove_suffix(1);
  insert.target = target;

  if (!IsSymbol(tokens.Next(), '(')) return std::nullopt;
  token = tokens.Next();
  // Each turn begins with token on the first token of a value and leaves it on the comma or
  // bracket after that value.
  for (;;) {
    InsertValue value;
    if (Is(token, "NULL")) {
      token = tokens.Next();
    } else if (token.kind == TokenKind::kLiteral && token.text.front() == '\'') {
      // Only single-quoted strings get here; a q'...' literal falls through to ReadNumber, which
      // refuses it.
      value.kind = InsertValue::kString;
      value.text = Unquoted(token.text);
      token = tokens.Next();
    } else if (!ReadNumber(tokens, token, value)) {
      return std::nullopt;
    }
    insert.values.push_back(std::move(value));
    if (IsSymbol(token, ')')) break;
    if (!IsSymbol(token, ',')) return std::nullopt;
    token = tokens.Next();
  }
  // Anything after the closing bracket, such as a RETURNING clause, rules the statement out.
  if (tokens.Next().kind != TokenKind::kEnd) return std::nullopt;
  return insert;
}

bool SameShape(const LiteralInsert& a, const LiteralInsert& b) {
  // Targets are compared byte by byte, so a difference in letter case or inner spacing is enough
  // to separate two inserts.
  if (a.target != b.target || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    if (a.values[i].kind != b.values[i].kind) return false;
    // The scale is part of the declared type, so 1.5 and 1.50 do not share a block.
    if (a.values[i].kind == InsertValue::kNumber && a.values[i].scale != b.values[i].scale) {
      return false;
    }
  }
  return true;
}

std::size_t StringParameterLength(std::size_t length) {
  // The sizes go 16, 64, 256, 1024 and so on: a length of 0 or 16 gives 16, and 100 gives 256.
  std::size_t declared = 16;
  while (declared < length) declared *= 4;
  return declared;
}

std::string ParameterisedBlock(const LiteralInsert& shape, std::size_t rows,
                               const std::vector<std::size_t>& stringLengths,
                               const std::string& characterSet) {
  std::string declarations;
  std::string body;
  for (std::size_t row = 0; row < rows; ++row) {
    body += shape.target;
    // The line break also ends a line comment that stands last in the target, which would
    // otherwise hide VALUES.
    body += "\nVALUES (";
    for (std::size_t i = 0; i < shape.values.size(); ++i) {
      // Row first, then value, both from 0: the third value of the second row is P1_2.
      const std::string name = "P" + std::to_string(row) + "_" + std::to_string(i);
      const InsertValue& value = shape.values[i];
      declarations += declarations.empty() ? "" : ",\n";
      declarations += name;
      switch (value.kind) {
        case InsertValue::kNull:
          // A null has no type of its own, but the parameter must be declared with one.
          declarations += " INTEGER";
          break;
        case InsertValue::kNumber:
          declarations += value.scale == 0 ? std::string(" BIGINT")
                                           : " NUMERIC(18, " + std::to_string(value.scale) + ")";
          break;
        case InsertValue::kString:
          // One length serves the i-th value in all rows, so it must cover the longest of them.
          declarations += " VARCHAR(" + std::to_string(stringLengths[i]) + ") CHARACTER SET " +
                          characterSet;
          break;
      }
      declarations += " = ?";
      body += i == 0 ? ":" : ", :";
      body += name;
    }
    body += ");\n";
  }
  return "EXECUTE BLOCK (\n" + declarations + ")\nAS BEGIN\n" + body + "END";
}

}  // namespace scriptexec
