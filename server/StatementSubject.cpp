/*
 * Turns a DDL statement into a short title by reading its tokens once, from left to right, with
 * one token of look-ahead in current_. The verb comes first, then the kind words, the name, and
 * for an index or a trigger the table it belongs to. Each step appends to subject_ and moves on,
 * so the steps must run in statement order. Where an expected token is missing, the title ends
 * with what was gathered so far.
 */
#include "server/StatementSubject.h"

#include <algorithm>
#include <initializer_list>

#include "scriptexec/StatementKinds.h"
#include "scriptexec/Tokens.h"

namespace updater {
namespace {

using scriptexec::Token;
using scriptexec::TokenKind;
using scriptexec::Tokens;
using scriptexec::WordIs;

// A quoted name never counts as a keyword, so an object called "TABLE" in quotes is read as a
// name.
bool IsWord(const Token& token, std::string_view keyword) {
  return token.kind == TokenKind::kWord && WordIs(token.text, keyword);
}

bool IsAnyWord(const Token& token, std::initializer_list<std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view keyword) { return IsWord(token, keyword); });
}

// The words that stand between a verb and the name and tell what kind of
// object it names.
bool IsKindWord(const Token& token) {
  return IsAnyWord(
      token, {"OR",        "ALTER",     "UNIQUE",     "ASC",       "ASCENDING", "DESC",      "DESCENDING",
              "GLOBAL",    "TEMPORARY", "EXTERNAL",   "TABLE",     "VIEW",      "PROCEDURE", "FUNCTION",
              "TRIGGER",   "INDEX",     "DOMAIN",     "GENERATOR", "SEQUENCE",  "EXCEPTION", "ROLE",
              "PACKAGE",   "BODY",      "FILTER",     "SHADOW",    "USER",      "COLLATION", "MAPPING",
              "CHARACTER", "SET",       "STATISTICS", "COLUMN",    "PARAMETER", "DATABASE"});
}

bool IsName(const Token& token) {
  // Numbers count as names for objects known by one: CREATE SHADOW 1 gives "CREATE SHADOW 1".
  return token.kind == TokenKind::kWord || token.kind == TokenKind::kQuotedName ||
         token.kind == TokenKind::kNumber;
}

std::string Capitals(std::string_view word) {
  std::string out(word);
  for (char& c : out) {
    // Only a to z change; other bytes stay as they are in the script's code page.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Unquoted names as the server keeps them; a quoted one as written.
std::string NameText(const Token& token) {
  return token.kind == TokenKind::kQuotedName ? std::string(token.text) : Capitals(token.text);
}

class SubjectReader {
 public:
  explicit SubjectReader(std::string_view statement) : tokens_(statement) { Advance(); }

  std::string Read() {
    const Token verb = current_;
    subject_ = Capitals(verb.text);
    Advance();
    if (IsAnyWord(verb, {"GRANT", "REVOKE"})) {
      // Skips the privileges, so GRANT SELECT ON T gives "GRANT ON T". A role grant reaches TO
      // first and stays plain "GRANT".
      while (current_.kind != TokenKind::kEnd && !IsAnyWord(current_, {"ON", "TO", "FROM"})) {
        Advance();
      }
      if (!IsWord(current_, "ON")) return subject_;
    }
    if (IsAnyWord(verb, {"GRANT", "REVOKE", "COMMENT"})) {
      if (!IsWord(current_, "ON")) return subject_;
      Append(current_);
      Advance();
    }
    bool database = false;
    bool index = false;
    bool trigger = false;
    while (IsKindWord(current_)) {
      database = IsWord(current_, "DATABASE");
      index = index || IsWord(current_, "INDEX");
      trigger = trigger || IsWord(current_, "TRIGGER");
      Append(current_);
      Advance();
      // No name is read after DATABASE; the next word would be a clause, taken for a name.
      if (database) return subject_;
    }
    if (!AppendName()) return subject_;
    // ALTER INDEX IX INACTIVE has no ON and ends at the name.
    if (index && IsWord(current_, "ON")) AppendOwner();
    if (trigger) FindTriggerTable();
    return subject_;
  }

 private:
  void Advance() { current_ = tokens_.Next(); }

  void Append(const Token& word) { subject_ += " " + Capitals(word.text); }

  // A name, dotted parts included (a column of a table); false when none
  // stands here.
  bool AppendName() {
    if (!IsName(current_)) return false;
    subject_ += " " + NameText(current_);
    Advance();
    while (current_.kind == TokenKind::kSymbol && current_.text == ".") {
      Advance();
      // A dot with no name after it is dropped, and the parts before it stay.
      if (!IsName(current_)) break;
      subject_ += "." + NameText(current_);
      Advance();
    }
    return true;
  }

  // ON or FOR at current_, then the table.
  void AppendOwner() {
    Append(current_);
    Advance();
    AppendName();
  }

  // "FOR table" or, in the other form, "... ON table" before the body; a
  // database trigger (ON CONNECT, ON TRANSACTION ...) names no table.
  void FindTriggerTable() {
    // Stopping at the body keeps an ON or FOR inside it from being taken for the trigger's table.
    for (; current_.kind != TokenKind::kEnd && !IsAnyWord(current_, {"AS", "BEGIN"}); Advance()) {
      if (IsWord(current_, "FOR")) return AppendOwner();
      if (IsWord(current_, "ON")) {
        // ON is appended only after the next word is checked, so a database trigger's title does
        // not end in a dangling "ON".
        Advance();
        if (IsAnyWord(current_, {"CONNECT", "DISCONNECT", "TRANSACTION"})) return;
        subject_ += " ON";
        AppendName();
        return;
      }
    }
  }

  Tokens tokens_;
  Token current_;
  std::string subject_;
};

}  // namespace

std::string DdlSubject(std::string_view statement) {
  if (!scriptexec::IsDdl(statement)) return {};
  return SubjectReader(statement).Read();
}

}  // namespace updater
