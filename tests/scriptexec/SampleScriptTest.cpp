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
#include "tools/sample/Procedures.h"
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

// An SQL expression for a text with every CR LF turned into LF. The
// executor sends literals with their line breaks as written, isql sends
// them as LF: that is the one known difference, and it is left out here.
std::string SameLineBreaks(const std::string& text) {
  return "replace(" + text + ", ascii_char(13) || ascii_char(10), ascii_char(10))";
}

// The sum of the hashes of an expression over the rows of a query, as
// text: large values (compiled bodies, descriptions, blobs) compared by
// hash.
std::string HashSum(const std::string& expression, const std::string& from) {
  return "select cast(coalesce(sum(mod(hash(" + expression +
         "), 1000000007)), 0) as varchar(30)) from " + from;
}

// What an update leaves behind: every user table's rows, blobs included;
// the structure of tables, procedures and triggers with their compiled
// bodies (their sources are cleared by the update) and descriptions; the
// rights and the generators.
std::string Signature(TestDatabase& db) {
  std::ostringstream out;
  out << db.Query("select VERSIO || '.' || SUB_VERSIO || '.' || RELEASE_ || '.' || BUILD from ATTRS")
      << "\n";
  const std::string description = "coalesce(" + SameLineBreaks("rdb$description") + ", '<none>')";
  const std::string structure[] = {
      HashSum("n", "(select trim(rdb$relation_name) || '.' || trim(rdb$field_name) || ':' || "
                   "rdb$field_position || ':' || coalesce(rdb$null_flag, 0) || ':' || " +
                       description + " as n from rdb$relation_fields where rdb$system_flag = 0)"),
      HashSum("n", "(select trim(rdb$relation_name) || ':' || " + description +
                       " as n from rdb$relations where rdb$system_flag = 0)"),
      HashSum("n", "(select trim(rdb$procedure_name) || ':' || coalesce(" +
                       SameLineBreaks("rdb$procedure_source") + ", '<none>') || ':' || " +
                       "coalesce(hash(rdb$procedure_blr), 0) || ':' || " + description +
                       " as n from rdb$procedures)"),
      HashSum("n", "(select trim(rdb$procedure_name) || '.' || trim(rdb$parameter_name) || ':' || "
                   "rdb$parameter_type || ':' || rdb$parameter_number || ':' || " +
                       description + " as n from rdb$procedure_parameters)"),
      HashSum("n", "(select trim(rdb$trigger_name) || ':' || coalesce(rdb$trigger_inactive, 0) || "
                   "':' || coalesce(" +
                       SameLineBreaks("rdb$trigger_source") + ", '<none>') || ':' || " +
                       "coalesce(hash(rdb$trigger_blr), 0) || ':' || " + description +
                       " as n from rdb$triggers where coalesce(rdb$system_flag, 0) = 0)"),
      HashSum("n", "(select trim(rdb$user) || ':' || trim(rdb$privilege) || ':' || "
                   "trim(rdb$relation_name) as n from rdb$user_privileges "
                   "where rdb$user not starting with 'RDB$' and rdb$user <> 'SYSDBA')"),
      "select cast(count(*) as varchar(10)) from rdb$relation_constraints where rdb$constraint_type = 'CHECK'",
  };
  for (const std::string& query : structure) out << db.Query(query) << "\n";

  for (const std::string& table : Words(db.Query(
           "select cast(list(trim(rdb$relation_name), ' ') as varchar(8000)) from rdb$relations "
           "where rdb$system_flag = 0 and rdb$view_blr is null"))) {
    // name:type:subtype of every column, in column order.
    std::istringstream columns(db.Query(
        "select cast(list(n, ' ') as varchar(8000)) from (select trim(rf.rdb$field_name) || ':' || "
        "f.rdb$field_type || ':' || coalesce(f.rdb$field_sub_type, 0) as n "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "where rf.rdb$relation_name = '" + table + "' order by rf.rdb$field_position)"));
    std::string row = "''";
    for (std::string column; columns >> column;) {
      const std::string name = column.substr(0, column.find(':'));
      const std::string kind = column.substr(column.find(':') + 1);
      std::string value = SameLineBreaks("cast(" + name + " as varchar(8000))");
      if (kind == "261:1") value = "hash(" + SameLineBreaks(name) + ")";
      if (kind.rfind("261:", 0) == 0 && kind != "261:1") value = "hash(" + name + ")";
      row += " || '|' || coalesce(" + value + ", '<null>')";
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

  // The nine-line description reached the server whole, with the line
  // breaks the client program's multi-line boxes need.
  std::string description = sample::NewProcedureDescription("REP_REELING_SUMMARY");
  for (std::size_t at = 0; (at = description.find('\n', at)) != std::string::npos; at += 2) {
    description.insert(at, "\r");
  }
  EXPECT_EQ(updater::Windows1251ToUtf8(executorDb.Query(
                "select cast(rdb$description as varchar(2000)) from rdb$procedures "
                "where rdb$procedure_name = 'REP_REELING_SUMMARY'")),
            description);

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
