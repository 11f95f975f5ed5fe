// The statements' reading that runs ahead of the script on a thread of its
// own: every reading the run asks for is the one the statement gives, in
// any order the run walks, beyond the window's bytes, and when the run
// stops early.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptexec/StatementKinds.h"
#include "scriptexec/StatementReadings.h"
#include "scriptexec/StatementSplitter.h"

namespace scriptexec {
namespace {

// Statements of every kind the reading tells apart, repeated.
std::string MixedScript(int rows) {
  // The script holds rows + 1 statements: the CREATE TABLE, then one for each row.
  std::string script = "CREATE TABLE T (ID INTEGER, NAME VARCHAR(40));\n";
  for (int i = 0; i < rows; ++i) {
    // The row number picks the statement: row 7 gives 7 % 5 = 2, the update that computes ID + 1
    // instead of assigning a constant.
    switch (i % 5) {
      case 0:
        script += "INSERT INTO T (ID, NAME) VALUES (" + std::to_string(i) + ", 'Ёлка " + std::to_string(i) +
                  "');\n";
        break;
      case 1: script += "UPDATE T SET NAME = NULL WHERE ID = " + std::to_string(i) + ";\n"; break;
      case 2: script += "UPDATE T SET ID = ID + 1 WHERE ID = " + std::to_string(i) + ";\n"; break;
      case 3: script += "DELETE FROM T WHERE ID = " + std::to_string(i) + ";\n"; break;
      default: script += "COMMIT;\n"; break;
    }
  }
  return script;
}

// Compares a reading with what ParseLiteralStatement and PlainDmlContexts give when called
// directly on the same text. It proves that the two agree, not that the parsers themselves are
// right.
void ExpectReadingOf(const Statement& statement, const StatementReading& reading) {
  SCOPED_TRACE(std::string(statement.text));
  const auto literals = ParseLiteralStatement(statement.text);
  EXPECT_EQ(reading.contexts, PlainDmlContexts(statement.text));
  // Both sides must agree on whether there are literals at all before either optional is
  // dereferenced below. A failed ASSERT leaves only this function, so the caller goes on.
  ASSERT_EQ(reading.literals.has_value(), literals.has_value());
  if (!literals) return;
  EXPECT_EQ(reading.literals->pieces, literals->pieces);
  // Equal sizes are asserted first because the loop indexes both vectors by the same v.
  ASSERT_EQ(reading.literals->values.size(), literals->values.size());
  for (std::size_t v = 0; v < literals->values.size(); ++v) {
    EXPECT_EQ(reading.literals->values[v].kind, literals->values[v].kind);
    EXPECT_EQ(reading.literals->values[v].number, literals->values[v].number);
    EXPECT_EQ(reading.literals->values[v].scale, literals->values[v].scale);
    EXPECT_EQ(reading.literals->values[v].text, literals->values[v].text);
  }
}

TEST(StatementReadings, GiveEachStatementsReadingAsTheRunWalksAndLooksAhead) {
  const std::string script = MixedScript(20000);
  const SplitResult split = SplitScript(script);
  ASSERT_FALSE(split.problem);
  struct Walk {
    const char* name;
    std::size_t step;       // statements released at a time
    std::size_t lookAhead;  // statements looked at past the released ones
  };
  // With step 50 and look-ahead 51 the first block asks for 0 to 50 and the next for 50 to 100, so
  // statement 50 is asked for twice. With 700 and 1500 the blocks overlap more: 1400 to 1499 are
  // asked for from three successive blocks.
  const Walk walks[] = {
      {"one at a time", 1, 1},
      {"blocks of fifty, looking one past", 50, 51},
      {"blocks of seven hundred, looking far ahead", 700, 1500},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    StatementReadings readings(split.statements);
    const std::size_t count = split.statements.size();
    for (std::size_t i = 0; i < count; i += walk.step) {
      readings.Release(i);
      // The bound is cut to count, since the last blocks would otherwise look past the end of the
      // script.
      for (std::size_t j = i; j < std::min(count, i + walk.lookAhead); ++j) {
        ExpectReadingOf(split.statements[j], readings.At(j));
      }
      // Ends the test after the first block with a mismatch; otherwise one fault could be reported
      // for thousands of statements.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(StatementReadings, ReadAStatementLongerThanTheWindowsBytes) {
  // 3 MiB of text in a single literal, placed between two short statements so that the reading
  // must get past it and go on to the third.
  const std::string longText(3 * 1024 * 1024, 'x');
  const std::string script = "INSERT INTO T (A) VALUES (1);\nINSERT INTO T (A) VALUES ('" + longText +
                             "');\nINSERT INTO T (A) VALUES (3);\n";
  const SplitResult split = SplitScript(script);
  ASSERT_EQ(split.statements.size(), 3u);
  StatementReadings readings(split.statements);
  for (std::size_t i = 0; i < 3; ++i) {
    readings.Release(i);
    ExpectReadingOf(split.statements[i], readings.At(i));
  }
  // Statement 2 was the last one released up to, and it can still be asked for: Release(i) gives
  // up what lies before i, not i itself.
  EXPECT_EQ(readings.At(2).literals->values[0].number, 3);
}

TEST(StatementReadings, SkipStatementsTheRunPassesWithoutAskingForThem) {
  const std::string script = MixedScript(10000);
  const SplitResult split = SplitScript(script);
  StatementReadings readings(split.statements);
  // Asked for before any Release: the window starts at statement 0.
  ExpectReadingOf(split.statements[0], readings.At(0));
  // Jumps over statements 1 to 6999, none of which was asked for; the next readings must still
  // belong to their own indexes.
  readings.Release(7000);
  ExpectReadingOf(split.statements[7000], readings.At(7000));
  ExpectReadingOf(split.statements[7001], readings.At(7001));
}

TEST(StatementReadings, RefuseAStatementOutsideTheWindow) {
  const std::string script = MixedScript(10000);
  const SplitResult split = SplitScript(script);
  StatementReadings readings(split.statements);
  readings.Release(100);
  // 99 lies just before the released position and 5100 lies 5000 past it, so the two calls try
  // both sides of the window.
  EXPECT_THROW(readings.At(99), std::logic_error);
  EXPECT_THROW(readings.At(100 + 5000), std::logic_error);
  // The refused calls must leave the readings usable, and 100 itself is the first statement inside
  // the window.
  ExpectReadingOf(split.statements[100], readings.At(100));
}

TEST(StatementReadings, EndWhenTheRunStopsEarly) {
  const std::string script = MixedScript(200000);
  const SplitResult split = SplitScript(script);
  // Stops before anything is asked for, after a single statement, and after a longer run.
  for (std::size_t stopAfter : {0u, 1u, 3000u}) {
    SCOPED_TRACE("stopped after " + std::to_string(stopAfter) + " statements");
    StatementReadings readings(split.statements);
    for (std::size_t i = 0; i < stopAfter; ++i) {
      readings.Release(i);
      ExpectReadingOf(split.statements[i], readings.At(i));
    }
    // The reader is mid-script: the stop ends it there.
    readings.Stop();
    EXPECT_FALSE(readings.Reading()) << "the reader's thread was not joined";
    const std::size_t read = readings.ReadSoFar();
    // At(i) returned for every i below stopAfter, so at least that many statements were read.
    EXPECT_GE(read, stopAfter);
    // Nothing read beyond the window past the run's last statement.
    EXPECT_LE(read, stopAfter + StatementReadings::kWindowStatements);
    // The script has far more statements than the run asks for, so a count below the total shows
    // that the stop cut the reading short.
    EXPECT_LT(read, split.statements.size());
    // A second Stop must be harmless, and the unchanged count shows that no reading went on behind
    // it.
    readings.Stop();
    EXPECT_EQ(readings.ReadSoFar(), read) << "a statement was read after the stop";
  }
  const std::vector<Statement> noStatements;
  // With no statements there is nothing to read: Reading() must be false even before Stop, and
  // Stop must still return.
  StatementReadings none(noStatements);
  EXPECT_FALSE(none.Reading());
  none.Stop();
  EXPECT_EQ(none.ReadSoFar(), 0u);
}

}  // namespace
}  // namespace scriptexec
