// The executor against the real server: every test gets a fresh database.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Text.h"
#include "platform/Env.h"
#include "scriptexec/ScriptExecutor.h"
#include "scriptexec/Session.h"
#include "tests/scriptexec/RecordingSink.h"
#include "tests/scriptexec/TestDatabase.h"

namespace scriptexec {
namespace {

using testing::RecordingSink;
using testing::TestDatabase;

// The two values of stopAtFailure: kReport ends a run at its first failure, kQuiet goes on to the
// end of the script.
constexpr bool kReport = true;
constexpr bool kQuiet = false;

class ExecutorTest : public ::testing::Test {
 protected:
  // Each call opens a new connection to the test's database. RunScript takes it over, so no test
  // closes the session it gave to a run.
  std::unique_ptr<Session> Connect() {
    return std::make_unique<Session>(updater::platform::DefaultEnv().libraries, db_.Params());
  }

  // Runs a script written here in UTF-8, as the Windows-1251 text it stands
  // for.
  RunResult Run(const std::string& script, bool stopAtFailure = kReport) {
    // A new sink for each run means that failures, steps and progress belong to the latest Run.
    // Look at them before calling Run again.
    sink_ = std::make_unique<RecordingSink>(stopAtFailure);
    const std::string text = updater::Utf8ToWindows1251(script);
    return RunScript(Connect(), text, *sink_);
  }

  // The argument is pasted after "from", so it may carry a condition, as in Count("A where ID >=
  // 10").
  std::string Count(const std::string& table) {
    return db_.Query("select cast(count(*) as varchar(10)) from " + table);
  }
  // Query returns the bytes in Windows-1251, so results with Cyrillic letters must go through here
  // before they can match the literals of this file. For plain ASCII results Query alone will do.
  std::string Text(const std::string& query) { return updater::Windows1251ToUtf8(db_.Query(query)); }

  // Runs the changes to table T as one script on table A and one at a time
  // on table B, both made with these columns, and returns A's rows as the
  // given list expression shows them, once they agree with B's.
  std::string RowsAsScriptAndAlone(const std::string& columns, const std::vector<std::string>& changes,
                                   const std::string& rowList) {
    // Replaces the first " T ": "insert into T values (1)" becomes "insert into A values (1)". The
    // table name needs a blank on both sides, because replace throws when find has found nothing.
    auto on = [](std::string change, const char* table) {
      return change.replace(change.find(" T "), 3, std::string(" ") + table + " ");
    };
    // The changes to A follow each other directly in one script, which gives the executor the
    // chance to merge them. B is created here too but gets its rows below.
    std::string script = "create table A " + columns + ";\ncreate table B " + columns + ";\ncommit;\n";
    for (const std::string& change : changes) script += on(change, "A") + ";\n";
    const RunResult result = Run(script);
    // The text after << is evaluated when the check fails, so failures[0] is not read from an
    // empty list. The other checks of this kind rely on the same.
    EXPECT_EQ(result.failures, 0) << sink_->failures[0].message;

    // ExecuteImmediate sends one statement at a time, which gives the rows that the merged run has
    // to match.
    auto session = Connect();
    for (const std::string& change : changes) {
      const Outcome alone = session->ExecuteImmediate(updater::Utf8ToWindows1251(on(change, "B")));
      EXPECT_TRUE(alone.ok) << alone.message;
    }
    // The work on B has to end before db_ reads the table from outside this session.
    session->Close();

    // The inner query sorts by ID, so that list() joins the rows of both tables in the same order.
    const std::string inA = Text("select " + rowList + " from (select * from A order by ID)");
    EXPECT_EQ(inA, Text("select " + rowList + " from (select * from B order by ID)"));
    return inA;
  }

  TestDatabase db_;
  std::unique_ptr<RecordingSink> sink_;
};

TEST_F(ExecutorTest, RunsTheScriptCommandsAndCommitsAtTheEnd) {
  // The CONNECT stands inside a comment and must not run. The literal, the procedure body and the
  // block contain semicolons that must not end their statement: the first is protected by its
  // quotes, the second by SET TERM, and the block has to be recognised as a whole.
  const RunResult result = Run(
      "/*__abc__*/\n/*\nCONNECT 'x' USER 'SYSDBA' PASSWORD 'y';\n*/\n/*__abc__*/\n"
      "SET NAMES WIN1251;\nSET SQL DIALECT 3;\nSET AUTODDL ON;\n"
      "create table T (ID integer not null primary key, NAME varchar(100));\n"
      "insert into T values (1, 'Строка\r\nвторая; строка');\n"
      "Commit;\n"
      "SET TERM ^ ;\n"
      "create procedure P returns (R integer) as begin R = 1; suspend; end^\n"
      "SET TERM ; ^\n"
      "execute block as\ndeclare variable x integer;\nbegin\n  x = 2;\n"
      "  insert into T values (:x, 'end;');\nend;\n"
      "select * from P;\n"
      "commit work;\n"
      "insert into T values (3, 'left open');\n");
  EXPECT_EQ(result.end, RunEnd::kCompleted);
  EXPECT_EQ(result.failures, 0) << sink_->failures[0].message;
  // The third row is inserted after the last commit of the script, so it is there because a
  // completed run commits.
  EXPECT_EQ(Count("T"), "3");
  EXPECT_EQ(Text("select name from T where ID = 1"), "Строка\r\nвторая; строка");
  EXPECT_EQ(db_.Query("select name from T where ID = 2"), "end;");
  // Thirteen counts each SET command, both SET TERM included, and leaves out the comments.
  EXPECT_EQ(sink_->steps.size(), 13u);
  // The run must have closed its connection by the time RunScript returns.
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

// The client program shows reference texts in multi-line boxes that need
// CR LF: a literal that spans lines reaches the server with its line breaks
// as written, whichever way the executor sends the statement.
TEST_F(ExecutorTest, LineBreaksInsideLiteralsReachTheServerUnchanged) {
  std::string script =
      "create table T (ID integer not null primary key, NAME varchar(100));\n"
      "comment on table T is 'Справочник:\r\nвторая строка';\n"
      "SET TERM ^ ;\n"
      "create procedure P returns (R varchar(20)) as begin R = 'тело\r\nпроцедуры'; suspend; "
      "end^\n"
      "SET TERM ; ^\n"
      "commit;\n";
  // Literal inserts of one shape (sent as one block with parameters), a
  // run of other DML (merged into one block), single statements.
  for (int id = 1; id <= 3; ++id) {
    script += "insert into T values (" + std::to_string(id) + ", 'строка\r\nс переносом');\r\n";
  }
  for (int id = 4; id <= 6; ++id) {
    script += "insert into T select " + std::to_string(id) +
              ", 'выбор\r\nс переносом' from rdb$database;\r\n";
  }
  script += "update T set NAME = 'обновлено\r\nс переносом' where ID = 3;\r\n";
  script += "execute block as begin insert into T values (7, 'блок\r\nс переносом'); end;\r\n";
  ASSERT_EQ(Run(script).failures, 0) << sink_->failures[0].message;

  // Three literal inserts, three inserts from a select and one from the block make seven; the
  // update changes row 3 and adds none. The next query has to find CR LF in all seven.
  EXPECT_EQ(Count("T"), "7");
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(10)) from T "
                      "where NAME like '%' || ascii_char(13) || ascii_char(10) || '%'"),
            "7");
  EXPECT_EQ(Text("select NAME from T where ID = 3"), "обновлено\r\nс переносом");
  EXPECT_EQ(Text("select cast(rdb$description as varchar(100)) from rdb$relations "
                 "where rdb$relation_name = 'T'"),
            "Справочник:\r\nвторая строка");
  EXPECT_EQ(Text("select R from P"), "тело\r\nпроцедуры");
}

// As isql: under AUTODDL a DDL statement commits itself in a transaction of
// its own; the DML before it stays open in the work transaction.
TEST_F(ExecutorTest, AutoDdlCommitsDdlButNotTheWorkAroundIt) {
  // The rollback takes back the row in T but not table U, although U was created after the insert.
  Run("create table T (ID integer);\ncommit;\n"
      "insert into T values (1);\ncreate table U (ID integer);\nrollback;\n");
  EXPECT_EQ(Count("T"), "0");
  EXPECT_EQ(Count("U"), "0");  // the table exists: the count works

  // With AUTODDL off the new table belongs to the work transaction and goes with the rollback. The
  // select then fails, and that is the one failure expected.
  Run("SET AUTODDL OFF;\ncreate table V (ID integer);\nrollback;\nselect * from V;\n");
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_NE(sink_->failures[0].message.find("V"), std::string::npos);
}

TEST_F(ExecutorTest, ReconnectCommitsAndGoesOnOnANewConnection) {
  // Each insert records its own connection number and character set. SET NAMES stands before the
  // reconnect and has to apply to the connection opened by it.
  const RunResult result = Run(
      "create table T (CONN integer, CS varchar(31));\n"
      "insert into T select a.mon$attachment_id, c.rdb$character_set_name "
      "from mon$attachments a join rdb$character_sets c on c.rdb$character_set_id = "
      "a.mon$character_set_id where a.mon$attachment_id = current_connection;\n"
      "SET NAMES UTF8;\n"
      "reconnect;\n"
      "insert into T select a.mon$attachment_id, c.rdb$character_set_name "
      "from mon$attachments a join rdb$character_sets c on c.rdb$character_set_id = "
      "a.mon$character_set_id where a.mon$attachment_id = current_connection;\n");
  ASSERT_EQ(result.failures, 0) << sink_->failures[0].message;
  // Two different numbers prove that there was a second connection, and that the row written over
  // the first was committed before it closed.
  EXPECT_EQ(db_.Query("select cast(count(distinct CONN) as varchar(5)) from T"), "2");
  // Connection numbers grow, so sorting by CONN puts the row of the first connection in front.
  EXPECT_EQ(db_.Query("select cast(list(trim(CS), ',') as varchar(100)) "
                      "from (select CS from T order by CONN)"),
            "WIN1251,UTF8");
}

TEST_F(ExecutorTest, ReportModeStopsAtTheFirstFailureAndRollsBack) {
  const RunResult result = Run(
      "create table T (ID integer);\n"
      "insert into T values (1);\n"
      "insert into NO_SUCH_TABLE values (1);\n"
      "insert into T values (2);\n",
      kReport);
  EXPECT_EQ(result.end, RunEnd::kStopped);
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_EQ(sink_->failures[0].statement, "insert into NO_SUCH_TABLE values (1)");
  EXPECT_NE(sink_->failures[0].message.find("Table unknown\r\nNO_SUCH_TABLE"), std::string::npos)
      << sink_->failures[0].message;
  EXPECT_NE(sink_->failures[0].message.find("(строка скрипта 3)"), std::string::npos);
  // A step is reported by its number, negative when it failed. The fourth statement does not
  // appear, since the run stopped before it.
  EXPECT_EQ(sink_->steps, (std::vector<int>{1, 2, -3}));
  // The table is still there because its DDL committed itself; the row inserted before the failure
  // was rolled back.
  EXPECT_EQ(Count("T"), "0");
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

TEST_F(ExecutorTest, QuietModeReportsEveryFailureAndCompletes) {
  const RunResult result = Run(
      "create table T (ID integer);\n"
      "insert into T values (1);\n"
      "insert into NO_SUCH_TABLE values (1);\n"
      "insert into T values (2);\n"
      "update T set NO_SUCH_COLUMN = 1;\n"
      "insert into T values (3);\n",
      kQuiet);
  EXPECT_EQ(result.end, RunEnd::kCompleted);
  EXPECT_EQ(result.failures, 2);
  ASSERT_EQ(sink_->failures.size(), 2u);
  EXPECT_EQ(sink_->failures[0].statement, "insert into NO_SUCH_TABLE values (1)");
  EXPECT_EQ(sink_->failures[1].statement, "update T set NO_SUCH_COLUMN = 1");
  // The line is counted in the script itself, so the earlier failure does not shift it.
  EXPECT_NE(sink_->failures[1].message.find("(строка скрипта 5)"), std::string::npos);
  // The rows before, between and after the two failures are all kept.
  EXPECT_EQ(Count("T"), "3");
}

TEST_F(ExecutorTest, ServerMessagesComeInTheScriptsCodePage) {
  // The Russian text travels from the script through a procedure parameter into the server's error
  // message and must come back readable. SET TERM is written without a blank before the semicolon
  // here, which has to work as well.
  Run("create exception E_NAMED 'x';\n"
      "SET TERM ^;\n"
      "create procedure NAMED_EXCEPTION (T varchar(250)) as begin "
      "exception E_NAMED T; end^\n"
      "SET TERM ;^\n"
      "execute block as begin\n"
      "  execute procedure Named_Exception('Версия скрипта обновления (v 8.0) не соответствует');\n"
      "end;\n");
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_NE(sink_->failures[0].message.find("Версия скрипта обновления (v 8.0) не соответствует"),
            std::string::npos)
      << sink_->failures[0].message;
  // Searching back from position 0 can match at the start alone, so this asks whether the
  // statement begins with these words.
  EXPECT_EQ(sink_->failures[0].statement.rfind("execute block as begin", 0), 0u);
}

// A script that cannot be read to its end changes nothing.
TEST_F(ExecutorTest, BrokenScriptsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* name;
    std::string script;
    const char* message;
  };
  // In the first four cases a correct CREATE TABLE comes before the error. If statements ran while
  // the script was still being read, table T would exist afterwards.
  const Case cases[] = {
      {"no terminator", "create table T (ID integer);\ncommit",
       "Expected end of statement, encountered EOF"},
      {"open comment", "create table T (ID integer);\n/* to be continued", "Комментарий"},
      {"open literal", "create table T (ID integer);\ninsert into T values ('x);\n", "Строковая константа"},
      {"open block", "create table T (ID integer);\nexecute block as begin\n", "EXECUTE BLOCK"},
      {"blank", " \r\n\t\r\n", "ни одного оператора"},
      {"comments only", "/* create table T (ID integer); */\n", "ни одного оператора"},
  };
  for (const Case& c : cases) {
    // A refusal does not depend on the mode: quiet mode must not run the readable part either.
    for (bool mode : {kReport, kQuiet}) {
      const RunResult result = Run(c.script, mode);
      EXPECT_EQ(result.end, RunEnd::kRefused) << c.name;
      ASSERT_EQ(sink_->failures.size(), 1u) << c.name;
      EXPECT_NE(sink_->failures[0].message.find(c.message), std::string::npos)
          << c.name << ": " << sink_->failures[0].message;
      // The one step reported is a failed number 1, even where the text that cannot be read comes
      // second.
      EXPECT_EQ(sink_->steps, (std::vector<int>{-1})) << c.name;
    }
  }
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(5)) from rdb$relations "
                      "where rdb$relation_name = 'T'"),
            "0");
  EXPECT_EQ(db_.OtherAttachments(), 0);

  // A UTF-8 script would store its letters wrongly.
  sink_ = std::make_unique<RecordingSink>(kReport);
  // Calls RunScript directly, because Run would convert the text to Windows-1251 and hide the
  // case.
  const RunResult utf8 = RunScript(Connect(), "create table T (N varchar(10) default 'Да');", *sink_);
  EXPECT_EQ(utf8.end, RunEnd::kRefused);
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_NE(sink_->failures[0].message.find("UTF-8"), std::string::npos);
}

TEST_F(ExecutorTest, ALongStatementRuns) {
  // 102400 characters are more than a 16-bit length can hold, which ends at 65535.
  const std::string comment(100 * 1024, 'x');
  const RunResult result = Run("create table T (ID integer);\ninsert into T /* " + comment +
                               " */ values (1);\n");
  // The message is cut to 500 characters, since it may repeat the long statement.
  EXPECT_EQ(result.failures, 0) << sink_->failures[0].message.substr(0, 500);
  EXPECT_EQ(Count("T"), "1");
}

// Merged DML gives the same rows and the same report as running statement
// by statement: the failing row is named with its own message.
TEST_F(ExecutorTest, MergedDmlReportsTheExactFailingStatement) {
  std::string script = "create table T (ID integer not null primary key);\ncommit;\n";
  for (int i = 1; i <= 250; ++i) {
    script += "insert into T values (" + std::to_string(i == 137 ? 5 : i) + ");\n";
  }
  script += "update T set ID = ID + 1000 where ID = 250;\ndelete from T where ID = 1;\n";

  const RunResult quiet = Run(script, kQuiet);
  EXPECT_EQ(quiet.end, RunEnd::kCompleted);
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_EQ(sink_->failures[0].statement, "insert into T values (5)");
  EXPECT_NE(sink_->failures[0].message.find("(строка скрипта 139)"), std::string::npos);
  // 249 of the 250 inserts succeed and the delete removes one row, which leaves 248. The update
  // moved ID 250 to 1250, so the statements after the failure ran too.
  EXPECT_EQ(Count("T"), "248");
  EXPECT_EQ(db_.Query("select cast(max(ID) as varchar(10)) from T"), "1250");
  // Two statements before the inserts, 250 inserts and two after them make 254. Merging must not
  // hide steps, and the entry at index 138 is step 139, marked as failed.
  EXPECT_EQ(sink_->steps.size(), 254u);
  EXPECT_EQ(sink_->steps[138], -139);

  // The same statement alone on a fresh connection gives the same message.
  auto session = Connect();
  // Row 5 is already committed, so the same key violation arises without merging. The report
  // differs from it by the added script line alone.
  const Outcome alone = session->ExecuteImmediate("insert into T values (5)");
  ASSERT_FALSE(alone.ok);
  EXPECT_EQ(sink_->failures[0].message,
            updater::Windows1251ToUtf8(alone.message) + "\r\n(строка скрипта 139)");
}

// Inserts, updates and deletes of literals run as blocks with parameters;
// the rows must end as the statements leave them one at a time.
TEST_F(ExecutorTest, InsertedLiteralsKeepTheirMeaning) {
  // The types are chosen so that literals need converting: 2.5 goes into an integer, 1.005 into
  // two decimals, dates come in two notations, and V takes bare numbers as text. A parameter of
  // the wrong type would round or format them differently.
  const std::string columns =
      "(ID integer, I integer, N numeric(15,2), D double precision, S varchar(20), C char(5), "
      "DT date, TS timestamp, BI bigint, SI smallint, V varchar(10))";
  const char* rows[] = {
      "(1, 2.5, 1.005, 0.1, 'it''s', 'ab', '2020-01-02', '2020-01-02 10:11:12.345', "
      "123456789012345, -5, 1.50)",
      "(2, -2.5, -0.125, 1.0, 'Привет, мир', 'абв', '02.03.2021', '2021-03-02 00:00:00.000', "
      "-1, 7, 0.05)",
      "(3, 0.4, 99.999, 2.5, '', '', '29.02.2024', '2024-02-29 23:59:59.999', 0, 0, 10.00)",
  };
  std::vector<std::string> changes;
  for (const char* row : rows) changes.push_back("insert into T values " + std::string(row));
  // Some conditions name two columns, and V = 3.5 matches no row. V is a varchar compared with a
  // number, so the 1.50 stored in row 1 has to match 1.5.
  for (const char* update : {"update T set S = 'новое', N = 2.345, I = 7.5 where ID = 1",
                             "update T set S = 'x''y', N = -0.001, I = -7.5 where ID = 2",
                             "update T set S = '', N = 0.000, I = 0.5 where ID = 3",
                             "update T set DT = '2022-12-31' where ID = 2 and SI = 7",
                             "update T set DT = '01.01.2023' where ID = 3 and SI = 0",
                             "delete from T where V = 1.5", "delete from T where V = 3.5"}) {
    changes.push_back(update);
  }
  const std::string inA = RowsAsScriptAndAlone(
      columns, changes,
      "cast(list(ID || '|' || I || '|' || N || '|' || D || '|' || S || '|' || C || '|' || DT || "
      "'|' || TS || '|' || BI || '|' || SI || '|' || V, '#') as varchar(4000))");
  if (HasFailure()) return;
  // In row 2, -7.5 is rounded to -8 for the integer column, and -0.001 to 0.00 at two decimals.
  EXPECT_EQ(inA.rfind("2|-8|0.00|", 0), 0u) << inA;  // row 1 went with V = 1.5
  EXPECT_NE(inA.find("x'y"), std::string::npos) << inA;
  EXPECT_NE(inA.find("2022-12-31"), std::string::npos) << inA;
}

// A NULL among literals of one shape runs in the same block as the values
// around it, as a NULL of the type they give its place: the rows must end
// as the statements leave them one at a time, and a NULL a column refuses
// is reported for its own statement.
TEST_F(ExecutorTest, NullsAmongLiteralsKeepTheirMeaning) {
  // D has a default so that a written NULL can be told from a column left out of the insert.
  const std::string columns =
      "(ID integer not null, S varchar(20), N numeric(15,2), I integer, D integer default 9)";
  // NULL moves between columns from row to row, so neighbours of one shape differ in where they
  // need it. A comparison with "= NULL" is true for no row, so that update and that delete must
  // change nothing.
  const std::vector<std::string> changes = {
      "insert into T (ID, S, N, I) values (1, NULL, 1.50, NULL)",
      "insert into T (ID, S, N, I) values (2, 'два', NULL, 5)",
      "insert into T (ID, S, N, I) values (3, NULL, NULL, NULL)",
      "insert into T (ID, S, N, I) values (4, 'четыре', 4.25, -4)",
      "insert into T (ID, D) values (5, NULL)",
      "insert into T (ID, D) values (6, 6)",
      "update T set S = NULL, I = 7 where ID = 1",
      "update T set S = 'x', I = NULL where ID = 2",
      "update T set S = 'y', I = 8 where ID = NULL",
      "delete from T where S = NULL",
      "delete from T where ID = 4",
  };
  // Without coalesce one NULL would make the whole joined text NULL, and list() would skip the
  // row.
  const std::string inA = RowsAsScriptAndAlone(
      columns, changes,
      "cast(list(ID || '|' || coalesce(S, '-') || '|' || coalesce(N, '-') || '|' || "
      "coalesce(I, '-') || '|' || coalesce(D, '-'), '#') as varchar(4000))");
  if (HasFailure()) return;
  // Row 1 lost its S to NULL and got I = 7, and D took the default 9. Row 4 was deleted. Row 5
  // shows "-" for D, because the NULL written there wins over the default.
  EXPECT_EQ(inA, "1|-|1.50|7|9#2|x|-|-|9#3|-|-|-|9#5|-|-|-|-#6|-|-|-|6") << inA;

  // Table A is still there from the comparison above. The NULL that ID refuses stands between good
  // rows, so its failure must not take 10, 11 or 13 with it.
  const RunResult refused = Run(
      "insert into A (ID, S) values (10, 'a');\ninsert into A (ID, S) values (11, NULL);\n"
      "insert into A (ID, S) values (NULL, 'c');\ninsert into A (ID, S) values (13, 'd');\n",
      kQuiet);
  EXPECT_EQ(refused.end, RunEnd::kCompleted);
  ASSERT_EQ(sink_->failures.size(), 1u);
  EXPECT_EQ(sink_->failures[0].statement, "insert into A (ID, S) values (NULL, 'c')");
  EXPECT_NE(sink_->failures[0].message.find("(строка скрипта 3)"), std::string::npos);
  EXPECT_EQ(Count("A where ID >= 10"), "3");
}

// A block prepared before a table changed would still work on the table as
// it was: DDL drops the prepared blocks.
TEST_F(ExecutorTest, InsertsAfterATableChangeSeeTheChange) {
  // The inserts before and after the ALTER have the same text apart from the value, which makes a
  // prepared block tempting to reuse.
  const RunResult result = Run(
      "create table T (A integer);\n"
      "insert into T (A) values (1);\ninsert into T (A) values (2);\n"
      "alter table T add B integer default 7;\n"
      "insert into T (A) values (3);\ninsert into T (A) values (4);\n");
  ASSERT_EQ(result.failures, 0) << sink_->failures[0].message;
  // Rows 3 and 4 came after the new column, so both must have its default 7.
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(5)) from T where A > 2 and B = 7"), "2");
}

TEST_F(ExecutorTest, ProgressIsAFewLinesPerThousandStatements) {
  std::string script = "create table T (ID integer);\n";
  for (int i = 0; i < 2500; ++i) script += "insert into T values (" + std::to_string(i) + ");\n";
  script += "commit;\n";
  Run(script);
  EXPECT_EQ(Count("T"), "2500");
  // Eight lines at most for 2502 statements: the create, 2500 inserts and the commit.
  EXPECT_LE(sink_->progress.size(), 8u);
  EXPECT_EQ(sink_->progress.front(), "Выполнение скрипта: операторов 2502");
  EXPECT_EQ(sink_->progress.back(), "Скрипт выполнен: операторов 2502, с ошибками 0");
}

TEST_F(ExecutorTest, DdlRefusedAtCommitIsTheStatementsFailure) {
  // The committed NULL in ID contradicts the new NOT NULL. The refusal must be charged to the
  // ALTER that caused it, and the CREATE TABLE after it still runs.
  const RunResult result = Run(
      "create table T (ID integer);\ninsert into T values (null);\ncommit;\n"
      "alter table T alter ID set not null;\ncreate table U (ID integer);\n",
      kQuiet);
  EXPECT_EQ(result.end, RunEnd::kCompleted);
  ASSERT_EQ(result.failures, 1);
  EXPECT_EQ(sink_->failures[0].statement, "alter table T alter ID set not null");
  EXPECT_EQ(Count("U"), "0");
}

// Once the connection is gone, every later statement would fail the same
// way: the run stops, also in quiet mode.
TEST_F(ExecutorTest, ALostConnectionEndsTheRun) {
  // The block opens a second connection to the same database and deletes the script's own entry
  // from mon$attachments, which makes the server close that connection.
  const RunResult result = Run(
      "create table T (ID integer);\n"
      "execute block as begin\n"
      "  execute statement 'delete from mon$attachments where mon$attachment_id = ' || "
      "current_connection\n"
      "    on external '" +
          db_.DatabaseString() + "' as user 'SYSDBA' password '" + testing::TestPassword() +
          "';\n"
          "end;\n"
          "insert into T values (1);\ninsert into T values (2);\ninsert into T values (3);\n",
      kQuiet);
  // The limits leave room for the loss to show up in the block itself or in the statement after
  // it. With five statements in the script, at most three steps mean that the run did not go
  // through the remaining inserts.
  EXPECT_EQ(result.end, RunEnd::kStopped);
  EXPECT_LE(sink_->failures.size(), 2u);
  EXPECT_LE(sink_->steps.size(), 3u);
  const auto& lines = sink_->progress;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Соединение с базой данных потеряно: выполнение скрипта прекращено"),
            lines.end());
  EXPECT_EQ(Count("T"), "0");
}

TEST_F(ExecutorTest, WithoutAConnectionNothingRuns) {
  RecordingSink sink(kReport);
  // Run would open a connection, so RunScript is called directly with an empty session pointer. It
  // has to refuse through the sink and not touch the pointer.
  const RunResult result = RunScript(nullptr, "create table T (ID integer);", sink);
  EXPECT_EQ(result.end, RunEnd::kRefused);
  ASSERT_EQ(sink.failures.size(), 1u);
  EXPECT_NE(sink.failures[0].message.find("Нет подключения"), std::string::npos);
}

}  // namespace
}  // namespace scriptexec
