/*
 * Matches a statement token by token against a few fixed DML forms, and on the way cuts its text
 * into the pieces around the literals and the decoded values. The comparisons below then decide
 * whether two such results can share parameter types, and Block writes the pieces back with a
 * named parameter in each gap. A parsed statement has at least one value and ends with a piece,
 * which Block relies on. The pieces are views into the parsed text, so that text must outlive
 * every LiteralStatement made from it.
 */
#include "scriptexec/LiteralStatement.h"

#include "scriptexec/Tokens.h"

namespace scriptexec {
namespace {

// Any number of 18 digits fits in std::int64_t, so TakeNumber can build the value without an
// overflow check.
constexpr int kMaxDigits = 18;

bool Is(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::kWord && WordIs(token.text, keyword);
}

bool IsSymbol(const Token& token, char c) {
  return token.kind == TokenKind::kSymbol && token.text.size() == 1 && token.text[0] == c;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Expects the surrounding quotes to be there and skips them: 'it''s' gives it's, and '' gives an
// empty string.
std::string Unquoted(std::string_view literal) {
  std::string text;
  text.reserve(literal.size());
  for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
    text += literal[i];
    if (literal[i] == '\'') ++i;  // a doubled quote stands for one
  }
  return text;
}

// Reads a statement's tokens and cuts its text at the literals.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), tokens_(text) { Advance(); }

  const Token& token() const { return token_; }
  void Advance() { token_ = tokens_.Next(); }
  bool Take(std::string_view keyword) {
    if (!Is(token_, keyword)) return false;
    Advance();
    return true;
  }
  bool TakeSymbol(char c) {
    if (!IsSymbol(token_, c)) return false;
    Advance();
    return true;
  }
  bool TakeWord() {
    if (token_.kind != TokenKind::kWord) return false;
    Advance();
    return true;
  }
  bool AtEnd() const { return token_.kind == TokenKind::kEnd; }

  // A literal at the current token: its value, and the text before it as
  // the next piece.
  bool TakeLiteral() {
    // Taken before TakeNumber can step over a sign, so the sign belongs to the literal and not to
    // the piece before it.
    const std::size_t begin = Offset(token_);
    LiteralValue value;
    if (Is(token_, "NULL")) {
      // The end has to be noted before Advance replaces the token.
      lastEnd_ = begin + token_.text.size();
      Advance();
    } else if (token_.kind == TokenKind::kLiteral && token_.text.front() == '\'') {
      value.kind = LiteralValue::kString;
      value.text = Unquoted(token_.text);
      lastEnd_ = begin + token_.text.size();
      Advance();
    } else if (!TakeNumber(value)) {
      return false;
    }
    // The piece runs from the end of the previous literal to the start of this one: VALUES (1,
    // 'a') is cut into "VALUES (", ", " and, in Finish, ")".
    statement_.pieces.push_back(text_.substr(pieceStart_, begin - pieceStart_));
    statement_.values.push_back(std::move(value));
    pieceStart_ = lastEnd_;
    return true;
  }

  // Adds the text after the last literal and moves the result out, so it is called once, as the
  // last step.
  LiteralStatement Finish() {
    statement_.pieces.push_back(text_.substr(pieceStart_));
    return std::move(statement_);
  }

 private:
  std::size_t Offset(const Token& token) const {
    // Token texts are views into text_, so the pointer difference is the position; the end token
    // is placed at the end of the text without using its pointer.
    return token.kind == TokenKind::kEnd ? text_.size()
                                         : static_cast<std::size_t>(token.text.data() - text_.data());
  }

  // [sign] digits [. digits], the fraction right after the point.
  bool TakeNumber(LiteralValue& value) {
    // May have consumed tokens when it returns false; there is no way back, and the callers give
    // up on the whole statement. -1.50 becomes number -150 with scale 2.
    bool negative = false;
    if (IsSymbol(token_, '-') || IsSymbol(token_, '+')) {
      negative = token_.text[0] == '-';
      Advance();
    }
    if (token_.kind != TokenKind::kNumber || !AllDigits(token_.text)) return false;
    std::string digits(token_.text);
    lastEnd_ = Offset(token_) + token_.text.size();
    Advance();
    int scale = 0;
    // A point set apart from the digits is not taken here; it stays the current token.
    if (IsSymbol(token_, '.') && Offset(token_) == lastEnd_) {
      const std::size_t point = Offset(token_);
      Advance();
      if (token_.kind != TokenKind::kNumber || !AllDigits(token_.text) || Offset(token_) != point + 1) {
        return false;
      }
      digits += token_.text;
      scale = static_cast<int>(token_.text.size());
      lastEnd_ = Offset(token_) + token_.text.size();
      Advance();
    }
    // Leading zeros do not count towards the limit: 0.05 gives the digits 005, of which one is
    // significant. All zeros give npos and pass.
    const std::size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > kMaxDigits) return false;
    // Checked separately because a tiny fraction can have few significant digits and still a scale
    // that NUMERIC(18, scale) in Block cannot declare.
    if (scale > kMaxDigits) return false;
    std::int64_t number = 0;
    for (char c : digits) number = number * 10 + (c - '0');
    value.kind = LiteralValue::kNumber;
    value.number = negative ? -number : number;
    value.scale = scale;
    return true;
  }

  std::string_view text_;
  Tokens tokens_;
  Token token_;
  std::size_t pieceStart_ = 0;
  std::size_t lastEnd_ = 0;  // where the latest literal ends
  LiteralStatement statement_;
};

// <column> = <literal> [AND <column> = <literal> ...]
bool ReadCondition(Reader& reader) {
  // Stops at the first token after a literal that is not AND. In A = 1 OR B = 2 it succeeds at OR,
  // and the AtEnd check in ParseLiteralStatement then refuses the statement.
  do {
    if (!reader.TakeWord() || !reader.TakeSymbol('=')) return false;
    if (!reader.TakeLiteral()) return false;
  } while (reader.Take("AND"));
  return true;
}

}  // namespace

std::optional<LiteralStatement> ParseLiteralStatement(std::string_view text) {
  Reader reader(text);
  if (reader.Take("INSERT")) {
    if (!reader.Take("INTO") || !reader.TakeWord()) return std::nullopt;
    if (reader.TakeSymbol('(')) {
      do {
        if (!reader.TakeWord()) return std::nullopt;
      } while (reader.TakeSymbol(','));
      if (!reader.TakeSymbol(')')) return std::nullopt;
    }
    if (!reader.Take("VALUES") || !reader.TakeSymbol('(')) return std::nullopt;
    do {
      if (!reader.TakeLiteral()) return std::nullopt;
    } while (reader.TakeSymbol(','));
    if (!reader.TakeSymbol(')')) return std::nullopt;
  } else if (reader.Take("UPDATE")) {
    if (!reader.TakeWord() || !reader.Take("SET")) return std::nullopt;
    do {
      if (!reader.TakeWord() || !reader.TakeSymbol('=') || !reader.TakeLiteral()) {
        return std::nullopt;
      }
    } while (reader.TakeSymbol(','));
    if (reader.Take("WHERE") && !ReadCondition(reader)) return std::nullopt;
  } else if (reader.Take("DELETE")) {
    if (!reader.Take("FROM") || !reader.TakeWord() || !reader.Take("WHERE") || !ReadCondition(reader)) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // Whatever follows a complete form, such as a RETURNING clause, rules the statement out.
  if (!reader.AtEnd()) return std::nullopt;
  return reader.Finish();
}

// Pieces are compared character by character, so a difference in spacing or letter case is enough
// to separate two statements. Scales count as well: 1.5 and 2.50 do not match, while strings of
// different lengths do.
bool SameShape(const LiteralStatement& a, const LiteralStatement& b) {
  if (a.pieces != b.pieces || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    if (a.values[i].kind != b.values[i].kind) return false;
    if (a.values[i].kind == LiteralValue::kNumber && a.values[i].scale != b.values[i].scale) {
      return false;
    }
  }
  return true;
}

bool JoinShape(LiteralStatement& shape, const LiteralStatement& next) {
  if (SameShape(shape, next)) return true;
  if (shape.pieces != next.pieces || shape.values.size() != next.values.size()) return false;
  // All places are checked before any is changed, so a refused statement leaves shape as it was.
  for (std::size_t i = 0; i < next.values.size(); ++i) {
    const LiteralValue& have = shape.values[i];
    const LiteralValue& value = next.values[i];
    if (have.kind == LiteralValue::kNull || value.kind == LiteralValue::kNull) continue;
    if (have.kind != value.kind) return false;
    if (have.kind == LiteralValue::kNumber && have.scale != value.scale) return false;
  }
  // (NULL, 1) joined by ('a', NULL) becomes string, number; a place that is NULL in both stays
  // open for a later statement.
  for (std::size_t i = 0; i < next.values.size(); ++i) {
    LiteralValue& have = shape.values[i];
    if (have.kind != LiteralValue::kNull) continue;
    have.kind = next.values[i].kind;
    have.scale = next.values[i].scale;
  }
  return true;
}

std::size_t StringParameterLength(std::size_t length) {
  // The sizes are 16, 64, 256 and so on: a length of 0 or 16 gives 16, and 17 gives 64.
  std::size_t declared = 16;
  while (declared < length) declared *= 4;
  return declared;
}

namespace {

// Builds the parameter list and the body side by side. Two rows of one value each give P0_0 and
// P1_0, and the caller must bind values in that same order.
std::string Block(const LiteralStatement& shape, std::size_t rows,
                  const std::vector<std::size_t>& stringLengths, const std::string& characterSet,
                  bool guarded) {
  std::string declarations = guarded ? "RUN_ROWS BIGINT = ?" : "";
  std::string body;
  for (std::size_t row = 0; row < rows; ++row) {
    // Rows count from 0, so with RUN_ROWS = 3 rows 0 to 2 run and row 3 does not.
    if (guarded) body += "IF (RUN_ROWS > " + std::to_string(row) + ") THEN ";
    for (std::size_t i = 0; i < shape.values.size(); ++i) {
      const std::string name = "P" + std::to_string(row) + "_" + std::to_string(i);
      const LiteralValue& value = shape.values[i];
      declarations += declarations.empty() ? "" : ",\n";
      declarations += name;
      switch (value.kind) {
        // A place that held only NULLs still needs some declared type.
        case LiteralValue::kNull: declarations += " INTEGER"; break;
        case LiteralValue::kNumber:
          declarations += value.scale == 0 ? std::string(" BIGINT")
                                           : " NUMERIC(18, " + std::to_string(value.scale) + ")";
          break;
        case LiteralValue::kString:
          declarations += " VARCHAR(" + std::to_string(stringLengths[i]) + ") CHARACTER SET " +
                          characterSet;
          break;
      }
      declarations += " = ?";
      body += shape.pieces[i];
      body += ":" + name;
    }
    // There is one piece more than values, so the loop above leaves the last one to be added here.
    body += shape.pieces.back();
    // A line comment at the end of the statement would swallow the ";".
    if (shape.pieces.back().find("--") != std::string_view::npos) body += '\n';
    body += ";\n";
  }
  return "EXECUTE BLOCK (\n" + declarations + ")\nAS BEGIN\n" + body + "END";
}

}  // namespace

// No row is conditional, so exactly rows times the number of values must be bound.
std::string ParameterisedBlock(const LiteralStatement& shape, std::size_t rows,
                               const std::vector<std::size_t>& stringLengths,
                               const std::string& characterSet) {
  return Block(shape, rows, stringLengths, characterSet, false);
}

// With a capacity of 4 and two values per statement there are nine parameters: RUN_ROWS and then
// eight values, bound even when fewer rows run.
std::string GuardedParameterisedBlock(const LiteralStatement& shape, std::size_t capacity,
                                      const std::vector<std::size_t>& stringLengths,
                                      const std::string& characterSet) {
  return Block(shape, capacity, stringLengths, characterSet, true);
}

}  // namespace scriptexec
