// The sample update on the real server: isql applies it to the fresh 7.1
// database without errors, the version record then says 8.0, the changed
// procedures work, and a second application stops at the version gate.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "tests/tools/Isql.h"
#include "tools/sample/Cp1251.h"
#include "tools/sample/SampleFiles.h"
#include "tools/sample/Scripts.h"

namespace {

const std::string kFolder = SAMPLE_FOLDER;
const std::string kDatabase = "localhost/3051:" + kFolder + "/" + sample::kDatabaseFile;
const std::string kUpdate = kFolder + "/" + sample::kIsqlUpdateScriptFile;

TEST(SampleUpdate, AppliesOnceToThe71DatabaseAndStopsAtTheGateTheSecondTime) {
  ASSERT_TRUE(isql::UseTestCredentials()) << "FIREBIRD_TEST_PASSWORD is not set (source scripts/test-settings.sh)";

  ASSERT_EQ(isql::Value(kDatabase, "select VERSIO from ATTRS"), "7");
  ASSERT_EQ(isql::Value(kDatabase, "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'ATTRS'"), "1");

  const auto start = std::chrono::steady_clock::now();
  const isql::Result first = isql::RunFile(kUpdate, kDatabase);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "isql-fb applied the sample update in " << took.count() << " s\n";
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err, "");

  EXPECT_EQ(isql::Value(kDatabase, "select VERSIO || '.' || SUB_VERSIO || '.' || RELEASE_ || '.' || BUILD from ATTRS"),
            "8.0.0.0");
  EXPECT_EQ(isql::Value(kDatabase, "select count(*) from EMPLOY"), "17255");
  EXPECT_EQ(isql::Value(kDatabase, "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_SOURCE is not null"), "0");
  EXPECT_EQ(isql::Value(kDatabase, "select count(*) from IBE$VERSION_HISTORY"), "0");
  EXPECT_EQ(isql::Value(kDatabase, "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE = 1"), "0");
  EXPECT_EQ(isql::Value(kDatabase, "select gen_id(GEN_EMPLOY_EMPID, 0) from RDB$DATABASE"), "40105");
  // The callers of the procedures whose parameters changed got their bodies
  // back with the new calls: they run.
  for (const char* query : {"select count(*) from REP_PRICE_LIST(1)", "select count(*) from REP_EMPLOY_BY_DEPT(1)",
                            "select count(*) from REP_VAT_BOOK(DATE '2000-01-01', DATE '2030-01-01')",
                            "select count(*) from EMPLOY_SEARCH('A')",
                            "select count(*) from REP_DOC_ANALYSIS(0, null, null)"}) {
    EXPECT_NO_THROW(isql::Value(kDatabase, query)) << query;
  }

  const isql::Result second = isql::RunFile(kUpdate, kDatabase);
  EXPECT_NE(second.exitCode, 0);
  EXPECT_NE(second.err.find(sample::Utf8ToCp1251(sample::GateMessage(8, 0, 8, 0))), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("After line"), std::string::npos);
  EXPECT_EQ(isql::Value(kDatabase, "select count(*) from EMPLOY"), "17255") << "nothing ran after the gate";
}

}  // namespace
