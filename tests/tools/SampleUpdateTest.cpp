// The sample update on the real server: isql applies it to a copy of the
// fresh 7.1 database without errors, the version record then says 8.0, the
// reference data changed by the documented figures, the changed procedures
// work, and a second application stops at the version gate. The sample
// database itself is left as it was, so the test can run again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/tools/GateRefusal.h"
#include "tests/support/Isql.h"
#include "tools/sample/Cp1251.h"
#include "tools/sample/SampleFiles.h"

namespace {

namespace fs = std::filesystem;

const std::string kFolder = SAMPLE_FOLDER;
const std::string kSampleDatabase = "localhost/3051:" + kFolder + "/" + sample::kDatabaseFile;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// isql's flavour of the update names its database in a CONNECT after the
// gate's reconnect; the copy gets one that names the copy.
std::string UpdateFor(const updater::testsupport::TempFolder& work, const std::string& database) {
  std::string script = ReadAll(fs::path(kFolder) / sample::kIsqlUpdateScriptFile);
  const std::string from = "'" + kSampleDatabase + "'";
  std::size_t replaced = 0;
  for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at)) {
    script.replace(at, from.size(), "'" + database + "'");
    at += database.size() + 2;
    ++replaced;
  }
  EXPECT_EQ(replaced, 1u) << "the isql update names its database once";
  return work.Write(sample::kIsqlUpdateScriptFile, script);
}

TEST(SampleUpdate, AppliesOnceToThe71DatabaseAndStopsAtTheGateTheSecondTime) {
  isql::UseTestCredentials();
  const updater::testsupport::TempFolder work("velmora-sample-update-");
  const std::string copy = work.In(sample::kDatabaseFile);
  fs::copy_file(fs::path(kFolder) / sample::kDatabaseFile, copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const std::string database = "localhost/3051:" + copy;
  const std::string update = UpdateFor(work, database);

  ASSERT_EQ(isql::Value(database, "select VERSIO from ATTRS"), "7");
  ASSERT_EQ(
      isql::Value(database, "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'ATTRS'"),
      "1");
  const int employBefore = std::stoi(isql::Value(database, "select count(*) from EMPLOY"));

  const auto start = std::chrono::steady_clock::now();
  const isql::Result first = isql::RunFile(update, database);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "isql-fb applied the sample update in " << took.count() << " s\n";
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err, "");

  EXPECT_EQ(isql::Value(database,
                        "select VERSIO || '.' || SUB_VERSIO || '.' || RELEASE_ || '.' || BUILD from ATTRS"),
            "8.0.0.0");
  // The package's reference data: 524 employees deleted, 14,779 inserted,
  // the generator set to 40105.
  const int employAfter = employBefore - 524 + 14779;
  EXPECT_EQ(isql::Value(database, "select count(*) from EMPLOY"), std::to_string(employAfter));
  EXPECT_EQ(isql::Value(database, "select gen_id(GEN_EMPLOY_EMPID, 0) from RDB$DATABASE"), "40105");
  EXPECT_EQ(
      isql::Value(database, "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_SOURCE is not null"),
      "0");
  EXPECT_EQ(isql::Value(database, "select count(*) from IBE$VERSION_HISTORY"), "0");
  EXPECT_EQ(isql::Value(database, "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE = 1"), "0");
  // The callers of the procedures whose parameters changed got their bodies
  // back with the new calls: they run.
  for (const char* query :
       {"select count(*) from REP_PRICE_LIST(1)", "select count(*) from REP_EMPLOY_BY_DEPT(1)",
        "select count(*) from REP_VAT_BOOK(DATE '2000-01-01', DATE '2030-01-01')",
        "select count(*) from EMPLOY_SEARCH('A')",
        "select count(*) from REP_DOC_ANALYSIS(0, null, null)"}) {
    EXPECT_NO_THROW(isql::Value(database, query)) << query;
  }

  const isql::Result second = isql::RunFile(update, database);
  EXPECT_NE(second.exitCode, 0);
  EXPECT_NE(second.err.find(sample::Utf8ToCp1251(sample_expectations::GateRefusal(8, 0))),
            std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find("After line"), std::string::npos);
  EXPECT_EQ(isql::Value(database, "select count(*) from EMPLOY"), std::to_string(employAfter))
      << "nothing ran after the gate";
}

}  // namespace
