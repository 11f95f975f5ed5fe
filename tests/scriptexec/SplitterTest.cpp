/*
 * Cuts whole scripts into statements and checks the exact text, the starting line and the
 * terminator flag of each, along with the problem reported when a script ends too early. Most
 * rules live in one table of cases run through a single parameterised test, so a new rule usually
 * needs just a new row. The separate tests below cover what the table does not compare: that
 * statements point into the script, that terminator switches are marked, and how an unfinished
 * piece is worded and quoted. They share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptexec/StatementSplitter.h"

namespace scriptexec {
namespace {

// The text is compared byte for byte, without its terminator and with inner comments and line
// breaks kept. Lines count from 1 and name the place where the statement itself begins, after any
// comments skipped before it.
struct Expected {
  std::string text;
  std::uint32_t line;
};

// One row of the table. The last two members have defaults, so a row for a complete script stops
// after its statements. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct SplitCase {
  const char* name;
  std::string script;
  std::vector<Expected> statements;
  std::optional<SplitFault> fault = std::nullopt;
  // Compared only when a fault is expected. It is the line where the unfinished statement starts,
  // which may lie above the piece that was left open.
  std::uint32_t faultLine = 0;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of SplitCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitterCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitterCases, GivesTheStatementsAsWritten) {
  const SplitCase& c = GetParam();
  const SplitResult result = SplitScript(c.script);

  // Must be an ASSERT: the loop below indexes both lists by the expected size, and a shorter
  // result would be read past its end.
  ASSERT_EQ(result.statements.size(), c.statements.size());
  for (std::size_t i = 0; i < c.statements.size(); ++i) {
    EXPECT_EQ(result.statements[i].text, c.statements[i].text) << "statement " << i;
    EXPECT_EQ(result.statements[i].line, c.statements[i].line) << "statement " << i;
  }
  // Compares presence first, so an unexpected problem fails just as a missing one does, and the
  // dereferences below are reached only when both sides hold a value. Statements found before the
  // fault have already been checked, as a fault does not discard them.
  ASSERT_EQ(result.problem.has_value(), c.fault.has_value());
  if (c.fault) {
    EXPECT_EQ(result.problem->fault, *c.fault);
    EXPECT_EQ(result.problem->line, c.faultLine);
    // The table asks only for some message; the exact wording is pinned down by the tests further
    // down.
    EXPECT_FALSE(result.problem->message.empty());
  }
}

const std::string kConnectComment =
    "/*__abc__*/\r\n/*\r\nCONNECT 'localhost:C:\\db.fdb' USER 'SYSDBA' PASSWORD 'x';\r\n*/\r\n"
    "/*__abc__*/\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitterCases,
    testing::Values(
        SplitCase{"SemicolonsAndLines",
                  "select 1 from a;\nselect 2 from b;",
                  {{"select 1 from a", 1}, {"select 2 from b", 2}}},
        SplitCase{"BlanksAfterTerminator",
                  "commit;   \r\ncommit work;\t\r\n",
                  {{"commit", 1}, {"commit work", 2}}},
        SplitCase{"CrLfKeptInsideStatement", "update t\r\nset a = 1;", {{"update t\r\nset a = 1", 1}}},
        SplitCase{"CommentedOutConnectIsNoStatement",
                  kConnectComment + "SET NAMES WIN1251;",
                  {{"SET NAMES WIN1251", 6}}},
        SplitCase{"SemicolonInsideBlockComment",
                  "select /* a; b */ 1 from t;",
                  {{"select /* a; b */ 1 from t", 1}}},
        SplitCase{"CommentBetweenStatementsSpansLines", "a;\n/* x;\ny; */\nb;", {{"a", 1}, {"b", 4}}},
        SplitCase{"LineCommentHidesTerminator",
                  "select 1 -- not here;\nfrom t;",
                  {{"select 1 -- not here;\nfrom t", 1}}},
        SplitCase{"LeadingLineCommentIsSkipped", "-- heading;\nselect 1 from t;", {{"select 1 from t", 2}}},
        SplitCase{"SemicolonInsideLiteral",
                  "insert into t values ('a;b');",
                  {{"insert into t values ('a;b')", 1}}},
        SplitCase{"DoubledQuoteInsideLiteral",
                  "insert into t values ('it''s;');x;",
                  {{"insert into t values ('it''s;')", 1}, {"x", 1}}},
        SplitCase{"LiteralSpansLines",
                  "insert into t values ('a\r\nb;\r\nc');\r\nz;",
                  {{"insert into t values ('a\r\nb;\r\nc')", 1}, {"z", 4}}},
        SplitCase{"CommentMarkersInsideLiteral",
                  "insert into t values ('/* -- ');y;",
                  {{"insert into t values ('/* -- ')", 1}, {"y", 1}}},
        SplitCase{
            "QuotedIdentifier", "select \"a;b\" from \"T\"\"x\";", {{"select \"a;b\" from \"T\"\"x\"", 1}}},
        SplitCase{
            "AlternativeLiteral", "select q'{it's; fine}' from t;", {{"select q'{it's; fine}' from t", 1}}},
        SplitCase{"SetTermSwitchesAndBack",
                  "SET TERM ^ ;\ncreate procedure p as begin exit; end^\nSET TERM ; ^\ncommit;",
                  {{"SET TERM ^", 1},
                   {"create procedure p as begin exit; end", 2},
                   {"SET TERM ;", 3},
                   {"commit", 4}}},
        SplitCase{
            "MultiCharacterTerminator",
            "set term !! ;\nalter trigger t as begin x = 1; end!!\nset term ;!!\nz;",
            {{"set term !!", 1}, {"alter trigger t as begin x = 1; end", 2}, {"set term ;", 3}, {"z", 4}}},
        SplitCase{"TerminatorWithoutBlank",
                  "SET TERM ^;\na^SET TERM ;^\nb;",
                  {{"SET TERM ^", 1}, {"a", 2}, {"SET TERM ;", 2}, {"b", 3}}},
        SplitCase{"ExecuteBlockUnderSemicolon",
                  "execute block as\ndeclare variable x integer;\nbegin\n  x = 1;\n  if (x = 1) then begin "
                  "x = 2; end\nend;\ncommit;",
                  {{"execute block as\ndeclare variable x integer;\nbegin\n  x = 1;\n  if (x = 1) then "
                    "begin x = 2; end\nend",
                    1},
                   {"commit", 7}}},
        SplitCase{"ExecuteBlockKeywordsInAnyCase",
                  "EXECUTE Block AS BEGIN x = 1; End;y;",
                  {{"EXECUTE Block AS BEGIN x = 1; End", 1}, {"y", 1}}},
        SplitCase{"ExecuteBlockWordsThatContainKeywords",
                  "execute block as declare begin_date date; declare legend integer;\n"
                  "begin begin_date = current_date; legend = 1; end;\nz;",
                  {{"execute block as declare begin_date date; declare legend integer;\n"
                    "begin begin_date = current_date; legend = 1; end",
                    1},
                   {"z", 3}}},
        SplitCase{"ExecuteBlockCaseEnd",
                  "execute block as declare x integer = case when 1 = 1 then 1 else 0 end;\n"
                  "begin x = case x when 1 then 2 end; end;\nz;",
                  {{"execute block as declare x integer = case when 1 = 1 then 1 else 0 end;\n"
                    "begin x = case x when 1 then 2 end; end",
                    1},
                   {"z", 3}}},
        SplitCase{"ExecuteBlockEndInLiteralAndComment",
                  "execute block as begin /* end; */ x = 'end;'; -- end;\nend;\nz;",
                  {{"execute block as begin /* end; */ x = 'end;'; -- end;\nend", 1}, {"z", 3}}},
        SplitCase{"ExecuteBlockWithSubroutine",
                  "execute block returns (o integer) as\n"
                  "declare function f(i integer) returns integer as begin return i + 1; end\n"
                  "begin o = f(1); suspend; end;\nz;",
                  {{"execute block returns (o integer) as\n"
                    "declare function f(i integer) returns integer as begin return i + 1; end\n"
                    "begin o = f(1); suspend; end",
                    1},
                   {"z", 4}}},
        SplitCase{"ExecuteBlockUnderCaretTerminator",
                  "set term ^;\nexecute block as begin x = 1; end^\nset term ;^",
                  {{"set term ^", 1}, {"execute block as begin x = 1; end", 2}, {"set term ;", 3}}},
        SplitCase{"LoneTerminatorsAreSkipped", ";;a;;", {{"a", 1}}},
        SplitCase{"CommentsOnly", "/* a; */\n-- b;\n", {}}, SplitCase{"Empty", "", {}},
        SplitCase{"UnterminatedLastStatement",
                  "a;\nb;\ncommit",
                  {{"a", 1}, {"b", 2}},
                  SplitFault::kUnterminatedStatement,
                  3},
        SplitCase{"UnterminatedComment", "a;\n/* open\n", {{"a", 1}}, SplitFault::kUnterminatedComment, 2},
        SplitCase{"UnterminatedCommentInsideStatement",
                  "a;\nselect /* x\n",
                  {{"a", 1}},
                  SplitFault::kUnterminatedComment,
                  2},
        SplitCase{"UnterminatedLiteral",
                  "a;\ninsert into t values ('x);\nb;\n",
                  {{"a", 1}},
                  SplitFault::kUnterminatedLiteral,
                  2},
        SplitCase{
            "UnterminatedQuotedName", "select \"x from t;", {}, SplitFault::kUnterminatedIdentifier, 1},
        SplitCase{"UnterminatedAlternativeLiteral",
                  "a;\n\nselect q'{x}; from t;\n",
                  {{"a", 1}},
                  SplitFault::kUnterminatedLiteral,
                  3},
        SplitCase{"QuoteAfterQAtTheEnd", "a;\nselect q'", {{"a", 1}}, SplitFault::kUnterminatedLiteral, 2},
        SplitCase{"UnterminatedQuotedNameAfterLines",
                  "a;\n'x\ny';\n\"z\n",
                  {{"a", 1}, {"'x\ny'", 2}},
                  SplitFault::kUnterminatedIdentifier,
                  4},
        SplitCase{"UnterminatedBlock",
                  "a;\nexecute block as begin x = 1; end_x = 2;\n",
                  {{"a", 1}},
                  SplitFault::kUnterminatedBlock,
                  2},
        SplitCase{"SetTermWithoutTerminator", "SET TERM ;", {}, SplitFault::kBadTerminator, 1},
        SplitCase{"SetTermToTwoWords", "SET TERM ^ x;", {}, SplitFault::kBadTerminator, 1}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The result refers to the script's own characters instead of copying them, so the script has to
// outlive it. A copied text would lie outside the two bounds checked here. The upper bound allows
// equality because a view may end exactly where the script does.
TEST(Splitter, StatementsAreViewsIntoTheScript) {
  const std::string script = "insert into t values (1);\ninsert into t values (2);";
  const SplitResult result = SplitScript(script);
  ASSERT_EQ(result.statements.size(), 2u);
  for (const Statement& s : result.statements) {
    EXPECT_GE(s.text.data(), script.data());
    EXPECT_LE(s.text.data() + s.text.size(), script.data() + script.size());
  }
}

TEST(Splitter, MarksTerminatorSwitches) {
  // The first switch is ended by the semicolon and the last by ^, so the flag is checked under
  // both terminators and in both letter cases. The statement between them must stay unmarked,
  // because classification relies on this flag to recognise SET TERM.
  const SplitResult result = SplitScript("SET TERM ^ ;\nx^\nset term ; ^");
  ASSERT_EQ(result.statements.size(), 3u);
  EXPECT_TRUE(result.statements[0].setsTerminator);
  EXPECT_FALSE(result.statements[1].setsTerminator);
  EXPECT_TRUE(result.statements[2].setsTerminator);
}

// The problem names the line its statement starts on; the message, the line
// the piece left open starts on.
TEST(Splitter, UnclosedPieceNamesTheLineItStartsOn) {
  // Keeps the two lines apart: statementLine is where the statement begins, while the line of the
  // open piece appears only inside the message.
  struct Case {
    const char* script;
    std::uint32_t statementLine;
    const char* message;
  };
  const Case cases[] = {
      {"select a,\n  'x;\n", 1, "Строковая константа, начатая в строке 2, не закрыта до конца скрипта"},
      {"a;\nselect\n\nq'{x;\n", 2, "Строковая константа, начатая в строке 4, не закрыта до конца скрипта"},
      {"select 'a\nb',\n\"x;", 1,
       "Имя в двойных кавычках, начатое в строке 3, не закрыто до конца скрипта"},
      {"select a\n/* x;\n", 1, "Комментарий, начатый в строке 2, не закрыт до конца скрипта"},
      {"a;\n/* x\ny */\n/* z;", 4, "Комментарий, начатый в строке 4, не закрыт до конца скрипта"},
  };
  for (const Case& c : cases) {
    const SplitResult result = SplitScript(c.script);
    // Ends the whole test, not just this row, since the lines below read the problem; the script
    // is printed to show which row it was.
    ASSERT_TRUE(result.problem) << c.script;
    EXPECT_EQ(result.problem->line, c.statementLine) << c.script;
    EXPECT_EQ(result.problem->message, c.message) << c.script;
  }
}

TEST(Splitter, ProblemKeepsTheUnfinishedPieceAsWritten) {
  // The first statement is complete; the second has blanks on both sides and no terminator. The
  // quoted text loses the two leading blanks and the trailing blanks with the line break, while
  // everything between stays as written.
  const SplitResult result = SplitScript("a;\n  update t set x = 1  \r\n");
  ASSERT_TRUE(result.problem);
  EXPECT_EQ(result.problem->text, "update t set x = 1");
  EXPECT_EQ(result.problem->message, "Expected end of statement, encountered EOF");
}

}  // namespace
}  // namespace scriptexec
