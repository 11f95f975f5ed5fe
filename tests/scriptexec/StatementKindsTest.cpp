/*
 * Checks the decisions made about a single statement once it has been cut out: whether it is a
 * command for the executor or SQL for the server, whether it is plain DML, and whether it is DDL.
 * It also checks which bytes a script may contain at all. Each decision is tested with inputs on
 * both sides of its border, and no test depends on another.
 */
#include <gtest/gtest.h>

#include "scriptexec/ScriptText.h"
#include "scriptexec/StatementKinds.h"

namespace scriptexec {
namespace {

// Passes false for the terminator flag, so the result rests on the words alone.
Command Classify(std::string_view text) { return ClassifyStatement(Statement{text, 1, false}); }

TEST(StatementKinds, ScriptCommandsInAnyCase) {
  struct Case {
    const char* text;
    CommandKind kind;
    const char* argument;
  };
  // Arguments come back normalised: quotes around a character set are dropped, off becomes OFF,
  // and SET AUTO without a value gives an empty argument. A known command with a missing or
  // unsupported value is invalid, while an unknown SET goes to the server. Words match whole, so
  // reconnected_table_stuff is not a reconnect.
  const Case cases[] = {
      {"SET NAMES WIN1251", CommandKind::kSetNames, "WIN1251"},
      {"set names \"WIN1251\"", CommandKind::kSetNames, "WIN1251"},
      {"SET SQL DIALECT 3", CommandKind::kSetSqlDialect, "3"},
      {"SET /* c */ SQL\r\nDIALECT 1", CommandKind::kSetSqlDialect, "1"},
      {"SET AUTODDL ON", CommandKind::kSetAutoDdl, "ON"},
      {"set autoddl off", CommandKind::kSetAutoDdl, "OFF"},
      {"SET AUTO", CommandKind::kSetAutoDdl, ""},
      {"commit", CommandKind::kCommit, ""},
      {"Commit", CommandKind::kCommit, ""},
      {"commit work", CommandKind::kCommit, ""},
      {"ROLLBACK WORK", CommandKind::kRollback, ""},
      {"reconnect", CommandKind::kReconnect, ""},
      // What the server does itself stays SQL.
      {"commit retain", CommandKind::kSql, ""},
      {"rollback to savepoint a", CommandKind::kSql, ""},
      {"SET STATISTICS INDEX IX_A", CommandKind::kSql, ""},
      {"set generator g to 5", CommandKind::kSql, ""},
      {"SET TRANSACTION READ COMMITTED", CommandKind::kSql, ""},
      {"reconnected_table_stuff", CommandKind::kSql, ""},
      {"SET SQL DIALECT 5", CommandKind::kInvalid, ""},
      {"SET NAMES", CommandKind::kInvalid, ""},
      {"SET AUTODDL MAYBE", CommandKind::kInvalid, ""},
  };
  for (const Case& c : cases) {
    const Command command = Classify(c.text);
    EXPECT_EQ(command.kind, c.kind) << c.text;
    // For an invalid command only the kind is fixed; its argument is left open.
    if (c.kind != CommandKind::kInvalid) {
      EXPECT_EQ(command.argument, c.argument) << c.text;
    }
  }
}

TEST(StatementKinds, SetTermComesFromTheSplitter) {
  // The flag set by the splitter decides here, not the words.
  EXPECT_EQ(ClassifyStatement(Statement{"SET TERM ^", 1, true}).kind, CommandKind::kSetTerm);
}

TEST(StatementKinds, PlainDmlOnUserTables) {
  struct Case {
    const char* text;
    bool plain;
  };
  // The word select inside a literal does not count, but a real subquery, a returning clause, a
  // parameter, a quoted name or a system table rules a statement out.
  const Case cases[] = {
      {"insert into EMPLOY (ID, NAME) values (1, 'Иванов; select')", true},
      {"INSERT INTO t VALUES (1)", true},
      {"update PARTS set NAME = 'x' where PARTNO = 5", true},
      {"delete from SECTIONS where ID = 3", true},
      {"update or insert into t (a) values (1) matching (a)", true},
      {"insert into t values (1) -- trailing comment", true},
      {"update RDB$PROCEDURES set RDB$PROCEDURE_SOURCE = null", false},
      {"delete from mon$attachments where 1 = 0", false},
      {"insert into t select * from u", false},
      {"delete from t where id in (select id from u)", false},
      {"insert into t values (1) returning id", false},
      {"update t set a = ? where b = 1", false},
      {"update t set a = :x", false},
      {"update \"t\" set a = 1", false},
      {"select * from t", false},
      {"execute procedure p", false},
      {"alter table t add x integer", false},
  };
  // The function returns a number, and 0 is its way of saying that the statement is not plain DML.
  for (const Case& c : cases) EXPECT_EQ(PlainDmlContexts(c.text) > 0, c.plain) << c.text;
}

TEST(StatementKinds, DdlByItsFirstWords) {
  // Leading comments are skipped and letter case is ignored. SET STATISTICS counts as DDL although
  // other SET statements below do not, and creates shows that a keyword must be a whole word.
  for (const char* ddl :
       {"create table t (i integer)", "ALTER PROCEDURE P AS BEGIN EXIT; END", "drop procedure p",
        "recreate view v as select 1 from t", "comment on procedure p is 'x'",
        "grant execute on procedure p to MANAGER", "revoke all on t from u", "SET STATISTICS INDEX IX_A",
        "/* c */ Create Or Alter trigger t for x as begin end"}) {
    EXPECT_TRUE(IsDdl(ddl)) << ddl;
  }
  for (const char* other : {"set generator g to 1", "update t set a = 1", "execute block as begin end",
                            "select 1 from rdb$database", "set transaction", "creates"}) {
    EXPECT_FALSE(IsDdl(other)) << other;
  }
}

TEST(ScriptText, AcceptsWindows1251AndAscii) {
  EXPECT_FALSE(CheckScriptText("select 1 from t;"));
  // "Привет, мир" in Windows-1251.
  EXPECT_FALSE(CheckScriptText("insert into t values ('\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0');"));
  // By bit pattern alone this pair would look like a two-byte UTF-8 character, but C0 can begin
  // only an overlong form, which UTF-8 forbids.
  EXPECT_FALSE(CheckScriptText("\xC0\xA8"));  // "АЁ": a lead byte, then a continuation-like one
}

TEST(ScriptText, RefusesZeroBytesAndUtf8) {
  const auto zero = CheckScriptText(std::string_view("a;\nb\0;", 6));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->line, 2u);
  const auto utf8 = CheckScriptText("a;\n\ninsert into t values ('Привет');");
  ASSERT_TRUE(utf8);
  EXPECT_EQ(utf8->line, 3u);
  EXPECT_NE(utf8->message.find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace scriptexec
