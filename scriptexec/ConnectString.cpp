/*
 * Writes connection parameters as one line of key=value pieces and reads such a line back. The
 * parser walks the text once: each turn of its loop finds a key, reads a plain or quoted value and
 * stores it in the field of that key. Missing keys and the dialect are checked only after the last
 * piece, since pieces may come in any order. The first fault ends the parse with a message that
 * names a position or a known key.
 */
#include "scriptexec/ConnectString.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/SecretText.h"

namespace scriptexec {
namespace {

using updater::AppendWiping;
using updater::WipeText;

constexpr char kSeparator = ';';
constexpr char kQuote = '"';

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The order is shared with kKeyNames and the seen flags, so a new key goes into the same place in
// both lists. kKeyCount also means "not found" in the parser's search.
enum Key { kDbName, kPassword, kUserName, kLcCtype, kRoleName, kDialect, kClientLib, kKeyCount };

constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "db_name", "password", "user_name", "lc_ctype", "sql_role_name", "sql_dialect", "clientlib"};

// Null for kDialect, which is a number and has no string field. The parser sets the dialect aside
// before calling this and uses the result unchecked, so a new string key needs its own case here.
std::string* FieldOf(ConnectParams& params, Key key) {
  switch (key) {
    case kDbName: return &params.database;
    case kPassword: return &params.password;
    case kUserName: return &params.userName;
    case kLcCtype: return &params.characterSet;
    case kRoleName: return &params.roleName;
    case kClientLib: return &params.clientLibrary;
    default: return nullptr;
  }
}

void Append(std::string& out, Key key, std::string_view value, bool alwaysQuote = false) {
  if (!out.empty()) AppendWiping(out, "; ");
  AppendWiping(out, kKeyNames[key]);
  AppendWiping(out, '=');
  if (alwaysQuote) {
    AppendWiping(out, kQuote);
    for (char c : value) {
      if (c == kQuote) AppendWiping(out, kQuote);
      AppendWiping(out, c);
    }
    AppendWiping(out, kQuote);
  } else {
    std::string piece = QuoteConnectValue(value);
    AppendWiping(out, piece);
    // The piece may be the password, so this copy is wiped once it has been appended.
    WipeText(piece);
  }
}

ConnectStringResult Refuse(std::string error) {
  ConnectStringResult result;
  result.error = "Неверная строка подключения: " + std::move(error);
  return result;
}

}  // namespace

ConnectParams::~ConnectParams() { WipeText(password); }

std::string QuoteConnectValue(std::string_view value) {
  const bool needsQuotes = value.find(kSeparator) != std::string_view::npos ||
                           value.find(kQuote) != std::string_view::npos;
  // For example, p;1 becomes "p;1" and a"b becomes "a""b", while abc and an empty value stay as
  // they are.
  if (!needsQuotes) return std::string(value);
  std::string quoted;
  AppendWiping(quoted, kQuote);
  for (char c : value) {
    if (c == kQuote) AppendWiping(quoted, kQuote);
    AppendWiping(quoted, c);
  }
  AppendWiping(quoted, kQuote);
  return quoted;
}

std::string WriteConnectString(const ConnectParams& params) {
  std::string out;
  Append(out, kDbName, params.database);
  Append(out, kPassword, params.password);
  Append(out, kUserName, params.userName);
  Append(out, kLcCtype, params.characterSet);
  Append(out, kRoleName, params.roleName);
  Append(out, kDialect, std::to_string(params.sqlDialect));
  Append(out, kClientLib, params.clientLibrary, true);
  return out;
}

ConnectStringResult ParseConnectString(std::string_view text) {
  ConnectParams params;
  std::array<bool, kKeyCount> seen{};
  std::string dialect = "3";
  std::size_t at = 0;

  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at == text.size()) break;
    if (text[at] == kSeparator) {  // an empty piece
      ++at;
      continue;
    }

    const std::size_t equals = text.find('=', at);
    const std::size_t separator = text.find(kSeparator, at);
    // With no separator left, npos is larger than any position and only the first test can fail.
    // In "abc; password=x" the equals sign is at 13 and the separator at 3, so the "=" belongs to
    // a later piece.
    if (equals == std::string_view::npos || equals > separator) {
      return Refuse("фрагмент без знака \"=\" (позиция " + std::to_string(at + 1) + ").");
    }
    std::string_view name = text.substr(at, equals - at);
    while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);

    int key = 0;
    while (key < kKeyCount && !SameKey(kKeyNames[key], name)) ++key;
    // The text of an unknown key is not repeated: a broken string may hold a
    // password there.
    if (key == kKeyCount) {
      return Refuse("неизвестный параметр (позиция " + std::to_string(at + 1) + ").");
    }
    if (seen[key]) return Refuse("параметр " + std::string(kKeyNames[key]) + " задан дважды.");
    seen[key] = true;

    std::string value;
    at = equals + 1;
    // A quote opens a quoted value only directly after the "=". With a blank between them the
    // value counts as plain, and the quote inside it is then refused.
    if (at < text.size() && text[at] == kQuote) {
      ++at;
      for (;;) {
        if (at == text.size()) {
          return Refuse("не закрыта кавычка в значении параметра " + std::string(kKeyNames[key]) + ".");
        }
        if (text[at] == kQuote) {
          if (at + 1 < text.size() && text[at + 1] == kQuote) {
            AppendWiping(value, kQuote);
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        AppendWiping(value, text[at++]);
      }
      while (at < text.size() && IsBlank(text[at])) ++at;
      if (at < text.size() && text[at] != kSeparator) {
        return Refuse("после кавычки, закрывающей значение параметра " + std::string(kKeyNames[key]) +
                      ", ожидался знак \";\".");
      }
    } else {
      // Without a further separator the value runs to the end of the text. When "=" is the last
      // character, at equals the size and the value is empty.
      const std::size_t end = std::min(text.find(kSeparator, at), text.size());
      const std::string_view plain = text.substr(at, end - at);
      if (plain.find(kQuote) != std::string_view::npos) {
        return Refuse("кавычка внутри значения параметра " + std::string(kKeyNames[key]) + " без кавычек.");
      }
      value.assign(plain);
      at = end;
    }
    if (at < text.size()) ++at;  // the separator

    if (key == kDialect) {
      dialect = value;
    } else {
      *FieldOf(params, static_cast<Key>(key)) = std::move(value);
    }
    // A move can leave the characters of a short string behind, so whatever value still holds is
    // wiped.
    WipeText(value);
  }

  // Only presence is required: "password=" with nothing after it passes.
  for (Key required : {kDbName, kUserName, kPassword, kClientLib}) {
    if (!seen[required]) {
      return Refuse("нет параметра " + std::string(kKeyNames[required]) + ".");
    }
  }
  // The text is compared exactly, so "03" or " 3" is refused, and the first character is the whole
  // number below.
  if (dialect != "1" && dialect != "2" && dialect != "3") {
    return Refuse("диалект SQL должен быть 1, 2 или 3.");
  }
  params.sqlDialect = dialect[0] - '0';

  ConnectStringResult result;
  // ConnectParams declares its copy operations and so has no move: this makes a copy, and the
  // destructor wipes the password in the local one.
  result.params = std::move(params);
  return result;
}

}  // namespace scriptexec
