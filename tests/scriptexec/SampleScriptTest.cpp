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
#include "tests/scriptexec/DatabaseSignature.h"
#include "tests/scriptexec/TestDatabase.h"
#include "tests/support/Isql.h"
#include "tests/support/ProgramFolderEnv.h"
#include "tests/tools/GateRefusal.h"
#include "tools/sample/Procedures.h"
#include "tools/sample/SampleFiles.h"
#include "tools/sample/Scripts.h"

namespace scriptexec {
namespace {

namespace fs = std::filesystem;
using testing::Signature;
using testing::TempFolder;
using testing::TestDatabase;

// A copy of the sample 7.1 database that the server may open; the sample
// itself is left as it is.
std::string CopyOfSample(const TempFolder& folder, const std::string& name) {
  const std::string target = folder.In(name);
  fs::copy_file(fs::path(SAMPLE_FOLDER) / sample::kDatabaseFile, target);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  return target;
}

class SampleScriptTest : public ::testing::Test {
 protected:
  void ApplyWithRunner(const std::string& database) {
    updater::ExecuteScriptText(env_, pump_, testing::kClientLibrary, "localhost/3051:" + database, "SYSDBA",
                               "WIN1251", testing::TestPassword(), "",
                               sample::UpdateScript80(sample::ScriptFlavour::Package, ""), nullptr,
                               updater::srmReport);
  }

  updater::testsupport::ProgramFolderEnv libraryFolder_{SCRIPTEXEC_LIBRARY_FOLDER};
  updater::platform::Env& env_ = libraryFolder_.env();
  updater::NoMessagePump pump_;
  TempFolder work_{"velmora-se-sample-"};
};

TEST_F(SampleScriptTest, LeavesTheSameDatabaseAsIsqlAndStopsAtTheGateTheSecondTime) {
  isql::UseTestCredentials();
  const std::string byIsql = CopyOfSample(work_, "isql.fdb");
  const std::string byExecutor = CopyOfSample(work_, "executor.fdb");

  const std::string isqlScript = work_.Write(
      "update-isql.sql", sample::UpdateScript80(sample::ScriptFlavour::Isql, "localhost/3051:" + byIsql));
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
  EXPECT_EQ(updater::Windows1251ToUtf8(
                executorDb.Query("select cast(rdb$description as varchar(2000)) from rdb$procedures "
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
