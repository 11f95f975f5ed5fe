/*
 * Sorts statements by their leading tokens, without parsing them in full. ClassifyStatement picks
 * out the commands the executor carries out itself and hands the rest over as kSql; a malformed
 * SET NAMES, SET SQL DIALECT or SET AUTODDL becomes kInvalid with a reason. IsDdl and
 * PlainDmlContexts answer separate questions about SQL text, each with a Tokens reader of its own.
 * A reader only moves forward, so the order of the Next calls is part of the logic.
 */
#include "scriptexec/StatementKinds.h"

#include <algorithm>

#include "scriptexec/Tokens.h"
#include "scriptexec/Words.h"

namespace scriptexec {
namespace {

// The kind is compared as well, so a quoted name spelled like a keyword does not match.
bool IsWord(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::kWord && WordIs(token.text, keyword);
}

// COMMIT [WORK], ROLLBACK [WORK]: nothing else may follow.
bool OnlyOptionalWork(Tokens& tokens) {
  Token next = tokens.Next();
  if (IsWord(next, "WORK")) next = tokens.Next();
  return next.kind == TokenKind::kEnd;
}

Command Invalid(std::string why) { return {CommandKind::kInvalid, std::move(why)}; }

// Expects the reader just after SET. Forms not known here, such as SET TRANSACTION or SET
// GENERATOR, fall through to kSql.
Command ClassifySet(Tokens& tokens) {
  const Token what = tokens.Next();
  if (IsWord(what, "NAMES")) {
    const Token name = tokens.Next();
    if ((name.kind != TokenKind::kWord && name.kind != TokenKind::kQuotedName) ||
        tokens.Next().kind != TokenKind::kEnd) {
      return Invalid("SET NAMES: ожидается имя одного набора символов");
    }
    std::string charset(name.text);
    // Cuts the first and last character, the quotes: "UTF8" in quotes, 6 characters, gives the 4
    // of UTF8.
    if (name.kind == TokenKind::kQuotedName) charset = charset.substr(1, charset.size() - 2);
    return {CommandKind::kSetNames, charset};
  }
  if (IsWord(what, "SQL")) {
    if (!IsWord(tokens.Next(), "DIALECT")) return {CommandKind::kSql, {}};
    const Token number = tokens.Next();
    // Compared as text, so 03 is refused although its value is 3.
    if (number.kind != TokenKind::kNumber || tokens.Next().kind != TokenKind::kEnd ||
        (number.text != "1" && number.text != "2" && number.text != "3")) {
      return Invalid("SET SQL DIALECT: диалект должен быть 1, 2 или 3");
    }
    return {CommandKind::kSetSqlDialect, std::string(number.text)};
  }
  if (IsWord(what, "AUTODDL") || IsWord(what, "AUTO")) {
    const Token value = tokens.Next();
    if (value.kind == TokenKind::kEnd) return {CommandKind::kSetAutoDdl, {}};
    if ((IsWord(value, "ON") || IsWord(value, "OFF")) && tokens.Next().kind == TokenKind::kEnd) {
      return {CommandKind::kSetAutoDdl, IsWord(value, "ON") ? "ON" : "OFF"};
    }
    return Invalid("SET AUTODDL: ожидается ON или OFF");
  }
  return {CommandKind::kSql, {}};
}

bool IsSystemTable(const Token& table) {
  return WordStartsWith(table.text, "RDB$") || WordStartsWith(table.text, "MON$") ||
         WordStartsWith(table.text, "SEC$");
}

}  // namespace

Command ClassifyStatement(const Statement& statement) {
  // Tested before any token is read, as the splitter has already marked the statement.
  if (statement.setsTerminator) return {CommandKind::kSetTerm, {}};
  Tokens tokens(statement.text);
  const Token first = tokens.Next();
  if (IsWord(first, "SET")) return ClassifySet(tokens);
  // COMMIT RETAIN or ROLLBACK TO a savepoint has more words, so it fails the test and goes to the
  // server as SQL. The tokens used up by then do no harm: the later tests look at first again.
  if (IsWord(first, "COMMIT") && OnlyOptionalWork(tokens)) return {CommandKind::kCommit, {}};
  if (IsWord(first, "ROLLBACK") && OnlyOptionalWork(tokens)) return {CommandKind::kRollback, {}};
  if (IsWord(first, "RECONNECT") && tokens.Next().kind == TokenKind::kEnd) {
    return {CommandKind::kReconnect, {}};
  }
  return {CommandKind::kSql, {}};
}

bool IsDdl(std::string_view text) {
  Tokens tokens(text);
  const Token first = tokens.Next();
  for (std::string_view verb :
       {"CREATE", "ALTER", "DROP", "RECREATE", "COMMENT", "GRANT", "REVOKE", "DECLARE"}) {
    if (IsWord(first, verb)) return true;
  }
  // The second word is read only after SET, so SET GENERATOR gives false.
  return IsWord(first, "SET") && IsWord(tokens.Next(), "STATISTICS");
}

int PlainDmlContexts(std::string_view text) {
  // An insert reads no rows; an update or delete walks the table and
  // writes it; an update-or-insert does both.
  constexpr int kInsert = 1, kUpdate = 2, kUpdateOrInsert = 3;
  Tokens tokens(text);
  const Token verb = tokens.Next();
  Token table;
  int contexts = 0;
  if (IsWord(verb, "INSERT")) {
    if (!IsWord(tokens.Next(), "INTO")) return 0;
    table = tokens.Next();
    contexts = kInsert;
  } else if (IsWord(verb, "UPDATE")) {
    table = tokens.Next();
    contexts = kUpdate;
    // Here table holds the word after UPDATE, which may be OR; the real name is then read after
    // INSERT INTO. UPDATE OR INSERT INTO T gives 3, UPDATE T gives 2.
    if (IsWord(table, "OR")) {
      if (!IsWord(tokens.Next(), "INSERT") || !IsWord(tokens.Next(), "INTO")) return 0;
      table = tokens.Next();
      contexts = kUpdateOrInsert;
    }
  } else if (IsWord(verb, "DELETE")) {
    if (!IsWord(tokens.Next(), "FROM")) return 0;
    table = tokens.Next();
    contexts = kUpdate;
  } else {
    return 0;
  }
  // A quoted table name gives 0 as well, so such a statement is not merged.
  if (table.kind != TokenKind::kWord || IsSystemTable(table)) return 0;

  for (Token token = tokens.Next(); token.kind != TokenKind::kEnd; token = tokens.Next()) {
    // Inside a block ":" would refer to a variable and "?" has no value to take.
    if (token.kind == TokenKind::kSymbol && (token.text == "?" || token.text == ":")) return 0;
    // A subquery would add contexts beyond the fixed counts above, and RETURNING yields values
    // that need somewhere to go.
    if (IsWord(token, "SELECT") || IsWord(token, "RETURNING")) return 0;
  }
  return contexts;
}

}  // namespace scriptexec
