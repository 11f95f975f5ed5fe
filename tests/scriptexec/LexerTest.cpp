#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scriptexec/StatementSplitter.h"
#include "scriptexec/Tokens.h"

namespace scriptexec {
namespace {

// The splitter and the tokens read the same text: where one sees a literal,
// a quoted name or a comment end, so must the other. Each statement hides
// terminators inside such pieces; the splitter must give it back whole under
// ";" and under "^", and the tokens must see exactly the listed pieces.
struct AgreeCase {
  const char* statement;
  std::vector<std::string_view> tokens;
};

std::vector<std::string_view> TokensOf(std::string_view text) {
  std::vector<std::string_view> texts;
  Tokens tokens(text);
  for (Token token = tokens.Next(); token.kind != TokenKind::kEnd; token = tokens.Next()) {
    texts.push_back(token.text);
  }
  return texts;
}

TEST(Lexer, SplitterAndTokensAgreeWhereEachPieceEnds) {
  const AgreeCase cases[] = {
      {"select 'a;^b' from t", {"select", "'a;^b'", "from", "t"}},
      {"select 'it''s;^' x", {"select", "'it''s;^'", "x"}},
      {"select '' x", {"select", "''", "x"}},
      {"select 'a\r\n;^\r\nb' x", {"select", "'a\r\n;^\r\nb'", "x"}},
      {"select q'{it's;^}' x", {"select", "q'{it's;^}'", "x"}},
      {"select Q'(a);^)' x", {"select", "Q'(a);^)'", "x"}},
      {"select q'<a>;^>' x", {"select", "q'<a>;^>'", "x"}},
      {"select q'[]' x", {"select", "q'[]'", "x"}},
      {"select q'!a;^!' x", {"select", "q'!a;^!'", "x"}},
      {"select q from t", {"select", "q", "from", "t"}},
      {"select \"a;^b\"\"c\" x", {"select", "\"a;^b\"\"c\"", "x"}},
      {"select \"it's\" x", {"select", "\"it's\"", "x"}},
      {"select '\"' x \"'\"", {"select", "'\"'", "x", "\"'\""}},
      {"select /* ; ^ 'x */ x", {"select", "x"}},
      {"select /* '; */ x", {"select", "x"}},
      {"select -- ; ^ ' \"\nx", {"select", "x"}},
      {"select '--;^' x", {"select", "'--;^'", "x"}},
      {"select '/*' x '*/'", {"select", "'/*'", "x", "'*/'"}},
      {"x = a-b/c*-1", {"x", "=", "a", "-", "b", "/", "c", "*", "-", "1"}},
      {"select 12.5e3 x$1 _y", {"select", "12", ".", "5e3", "x$1", "_y"}},
      // Windows-1251 letters are word characters: "ИМЯ" and the literal
      // 'А;^'.
      {"insert into \xC8\xCC\xDF values ('\xC0;^')",
       {"insert", "into", "\xC8\xCC\xDF", "values", "(", "'\xC0;^'", ")"}},
  };
  struct Framing {
    std::string before;
    std::string terminator;
  };
  const Framing framings[] = {{"", ";"}, {"set term ^;\n", "^"}};
  for (const AgreeCase& c : cases) {
    for (const Framing& framing : framings) {
      const std::string script = framing.before + c.statement + framing.terminator + "\nz" +
                                 framing.terminator;
      const SplitResult split = SplitScript(script);
      ASSERT_FALSE(split.problem) << script;
      ASSERT_GE(split.statements.size(), 2u) << script;
      const Statement& statement = split.statements[split.statements.size() - 2];
      EXPECT_EQ(statement.text, c.statement) << script;
      EXPECT_EQ(TokensOf(statement.text), c.tokens) << script;
      // Line breaks inside literals and comments count too.
      EXPECT_EQ(split.statements.back().line, 1 + std::count(script.begin(), script.end(), '\n')) << script;
    }
  }
}

}  // namespace
}  // namespace scriptexec
