// The version gate of the sample update against databases of other
// versions: a 7.x database passes, every other version stops with the
// Named_Exception text that names both versions.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Isql.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/GateRefusal.h"
#include "tools/sample/Cp1251.h"
#include "tools/sample/Scripts.h"

namespace {

// Gives the test a small database holding what the gate calls: the NAMED_EXCEPTION procedure,
// which raises its argument as the error text. The ATTRS table with the version is left to the
// test, as its columns differ from case to case.
class VersionGate : public ::testing::Test {
 protected:
  void SetUp() override {
    isql::UseTestCredentials();
    // Set before the database is created, so TearDown attempts the drop even after a failed
    // creation. The result of that drop is not looked at.
    database_ = "localhost/3051:" + folder_.In("gate.fdb");
    const auto created = isql::RunText("CREATE DATABASE '" + database_ +
                                           "' DEFAULT CHARACTER SET WIN1251;\n"
                                           "CREATE EXCEPTION E_NAMED_EXCEPTION 'error';\n"
                                           "SET TERM ^ ;\n"
                                           "CREATE PROCEDURE NAMED_EXCEPTION (MSG VARCHAR(1000)) AS BEGIN "
                                           "EXCEPTION E_NAMED_EXCEPTION :MSG; END^\n"
                                           "SET TERM ; ^\n"
                                           "COMMIT;\n",
                                       "");
    ASSERT_EQ(created.exitCode, 0) << created.err;
  }

  void TearDown() override {
    if (!database_.empty()) isql::RunText("DROP DATABASE;\n", database_);
  }

  // Open to the server, which writes the database as its own user.
  updater::testsupport::TempFolder folder_{"velmora-gate-"};
  std::string database_;
};

TEST_F(VersionGate, Passes7xOnlyAndNamesBothVersionsOtherwise) {
  struct Case {
    int major;
    int minor;  // -1: the database has no SUB_VERSIO column yet
    bool passes;
  };
  // A minor of -1 leaves out the SUB_VERSIO column, so the gate has to work on a table without it.
  // The cases 6 and 8 stand on either side of the version that passes.
  const Case cases[] = {{7, -1, true}, {6, -1, false}, {5, -1, false},
                        {8, 0, false}, {8, 1, false},  {9, 0, false}};
  // The gate has semicolons in its body, so isql needs another terminator around it. The text is
  // converted to Windows-1251, the character set of the database.
  const std::string gate = "SET TERM ^ ;\n" + sample::Utf8ToCp1251(sample::VersionGate()) +
                           "^\nSET TERM ; ^\n";
  for (const Case& c : cases) {
    SCOPED_TRACE("database version " + std::to_string(c.major) + "." + std::to_string(c.minor));
    const std::string columns = c.minor < 0 ? "VERSIO INTEGER" : "VERSIO INTEGER, SUB_VERSIO INTEGER";
    const std::string values = c.minor < 0 ? std::to_string(c.major)
                                           : std::to_string(c.major) + ", " + std::to_string(c.minor);
    // RECREATE replaces the table of the case before, so ATTRS holds one row whatever ran earlier.
    // AUTODDL commits the new table before the INSERT uses it.
    const auto prepared = isql::RunText("SET AUTODDL ON;\nRECREATE TABLE ATTRS (" + columns +
                                            ");\n"
                                            "INSERT INTO ATTRS VALUES (" +
                                            values + ");\nCOMMIT;\n",
                                        database_);
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;

    const auto result = isql::RunText(gate, database_);
    if (c.passes) {
      EXPECT_EQ(result.exitCode, 0) << result.err;
    } else {
      EXPECT_NE(result.exitCode, 0);
      // A database without the column is reported with minor 0: case {6, -1} expects "(v 6.0)" in
      // the message.
      const std::string message = sample_expectations::GateRefusal(c.major, c.minor < 0 ? 0 : c.minor);
      EXPECT_NE(result.err.find(sample::Utf8ToCp1251(message)), std::string::npos) << result.err;
    }
  }
}

}  // namespace
