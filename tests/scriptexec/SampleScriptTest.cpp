// The sample package's update script through the updater's runner and the
// executor library, against the same update through Firebird's isql: the
// two leave the same database, and a second run stops at the version gate.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Text.h"
#include "platform/Env.h"
#include "server/ScriptRunner.h"
#include "tests/scriptexec/TestDatabase.h"
#include "tests/tools/GateRefusal.h"
#include "tests/tools/Isql.h"
#include "tools/sample/SampleFiles.h"
#include "tools/sample/Scripts.h"

namespace scriptexec {
namespace {

namespace fs = std::filesystem;
using testing::TestDatabase;
using testing::TempFolder;

// The updater's own folder is where the library was built.
class LibraryFolder : public updater::platform::Folders {
 public:
  std::string ExecutableFolder() override { return SCRIPTEXEC_LIBRARY_FOLDER; }
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t size) override {
    return updater::platform::DefaultEnv().folders.GetWindowsDirectory(folder, size);
  }
  std::string CurrentFolder() override {
    return updater::platform::DefaultEnv().folders.CurrentFolder();
  }
};

// A copy of the sample 7.1 database that the server may open; the sample
// itself is left as it is.
std::string CopyOfSample(const TempFolder& folder, const std::string& name) {
  const std::string target = folder.In(name);
  fs::copy_file(fs::path(SAMPLE_FOLDER) / sample::kDatabaseFile, target);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::group_write |
                              fs::perms::others_read | fs::perms::others_write);
  return target;
}

// The blank-separated words of a text, sorted.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words{std::istream_iterator<std::string>(in),
                                 std::istream_iterator<std::string>()};
  std::sort(words.begin(), words.end());
  return words;
}

// What an update leaves behind: every user table's rows, the structure of
// tables, procedures and triggers, and the generators.
std::string Signature(TestDatabase& db) {
  std::ostringstream out;
  out << db.Query("select VERSIO || '.' || SUB_VERSIO || '.' || RELEASE_ || '.' || BUILD from ATTRS")
      << "\n";
  const char* structure[] = {
      "select cast(coalesce(sum(mod(hash(n), 1000000007)), 0) as varchar(30)) from (select trim(rdb$relation_name) || '.' || "
      "trim(rdb$field_name) || ':' || rdb$field_position || ':' || coalesce(rdb$null_flag, 0) as n "
      "from rdb$relation_fields where rdb$system_flag = 0)",
      "select cast(coalesce(sum(mod(hash(n), 1000000007)), 0) as varchar(30)) from (select trim(rdb$procedure_name) || ':' || "
      "coalesce(rdb$procedure_source, '<none>') as n from rdb$procedures)",
      "select cast(coalesce(sum(mod(hash(n), 1000000007)), 0) as varchar(30)) from (select trim(rdb$trigger_name) || ':' || "
      "coalesce(rdb$trigger_inactive, 0) || ':' || coalesce(rdb$trigger_source, '<none>') as n "
      "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0)",
      "select cast(coalesce(sum(mod(hash(n), 1000000007)), 0) as varchar(30)) from (select trim(rdb$user) || ':' || "
      "trim(rdb$privilege) || ':' || trim(rdb$relation_name) as n from rdb$user_privileges "
      "where rdb$user not starting with 'RDB$' and rdb$user <> 'SYSDBA')",
      "select cast(count(*) as varchar(10)) from rdb$relation_constraints where rdb$constraint_type = 'CHECK'",
  };
  for (const char* query : structure) out << db.Query(query) << "\n";

  for (const std::string& table : Words(db.Query(
           "select cast(list(trim(rdb$relation_name), ' ') as varchar(8000)) from rdb$relations "
           "where rdb$system_flag = 0 and rdb$view_blr is null"))) {
    std::istringstream columns(db.Query(
        "select cast(list(n, ' ') as varchar(8000)) from (select trim(rf.rdb$field_name) as n "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name = '" + table + "' and f.rdb$field_type <> 261 "
        "order by rf.rdb$field_position)"));
    std::string row = "''";
    for (std::string column; columns >> column;) {
      row += " || '|' || coalesce(cast(" + column + " as varchar(8000)), '<null>')";
    }
    out << table << ": "
        << db.Query("select cast(count(*) as varchar(10)) || ' ' || cast(coalesce(sum(mod(hash(" +
                    row + "), 1000000007)), 0) as varchar(30)) from " + table)
        << "\n";
  }
  for (const std::string& generator : Words(db.Query(
           "select cast(list(trim(rdb$generator_name), ' ') as varchar(8000)) from rdb$generators "
           "where coalesce(rdb$system_flag, 0) = 0"))) {
    out << generator << " = "
        << db.Query("select cast(gen_id(" + generator + ", 0) as varchar(20)) from rdb$database")
        << "\n";
  }
  return out.str();
}

class SampleScriptTest : public ::testing::Test {
 protected:
  void ApplyWithRunner(const std::string& database) {
    updater::ExecuteScriptText(env_, pump_, testing::kClientLibrary, "localhost/3051:" + database,
                               "SYSDBA", "WIN1251", testing::TestPassword(), "",
                               sample::UpdateScript80(sample::ScriptFlavour::Package, ""),
                               nullptr, updater::srmReport);
  }

  updater::platform::Env& real_ = updater::platform::DefaultEnv();
  LibraryFolder folder_;
  updater::platform::Env env_{real_.services, real_.registry,  real_.processes, real_.files,
                              real_.clock,    real_.libraries, real_.resources, folder_};
  updater::NoMessagePump pump_;
  TempFolder work_{"velmora-se-sample-"};
};

TEST_F(SampleScriptTest, LeavesTheSameDatabaseAsIsqlAndStopsAtTheGateTheSecondTime) {
  isql::UseTestCredentials();
  const std::string byIsql = CopyOfSample(work_, "isql.fdb");
  const std::string byExecutor = CopyOfSample(work_, "executor.fdb");

  const std::string isqlScript = work_.Write(
      "update-isql.sql",
      sample::UpdateScript80(sample::ScriptFlavour::Isql, "localhost/3051:" + byIsql));
  const isql::Result isqlRun = isql::RunFile(isqlScript, "localhost/3051:" + byIsql);
  ASSERT_EQ(isqlRun.exitCode, 0) << isqlRun.err;

  ASSERT_NO_THROW(ApplyWithRunner(byExecutor));

  TestDatabase isqlDb(byIsql);
  TestDatabase executorDb(byExecutor);
  const std::string expected = Signature(isqlDb);
  EXPECT_EQ(expected.substr(0, 8), "8.0.0.0\n");
  EXPECT_EQ(Signature(executorDb), expected);
  EXPECT_EQ(executorDb.OtherAttachments(), 0);

  try {
    ApplyWithRunner(byExecutor);
    ADD_FAILURE() << "the second run passed the version gate";
  } catch (const updater::GeneralError& e) {
    EXPECT_EQ(e.Message().rfind("Ошибка применения скрипта!\r-------   ERROR   --------\r", 0), 0u)
        << e.Message();
    EXPECT_NE(e.Message().find(sample_expectations::GateRefusal(8, 0)), std::string::npos) << e.Message();
  }
  EXPECT_EQ(Signature(executorDb), expected) << "nothing ran after the gate";
  EXPECT_EQ(executorDb.OtherAttachments(), 0);
}

}  // namespace
}  // namespace scriptexec
