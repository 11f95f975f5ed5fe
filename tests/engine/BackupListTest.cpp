// The backup's list on real files: written from what the backup's check has
// just read, so that nothing of a large backup is read a third time, and so
// that it keeps what was verified.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/Env.h"
#include "tests/support/TempFolder.h"
#include "update/BackupCheck.h"
#include "update/BackupManifest.h"

namespace updater {
namespace {

class BackupList : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& tree : {live_, old_}) {
      ASSERT_TRUE(env_.files.CreateFolder(tree));
      ASSERT_TRUE(env_.files.CreateFolder(JoinPath(tree, "Program")));
      ASSERT_TRUE(env_.files.CreateFolder(JoinPath(JoinPath(tree, "Program"), "Sub")));
      ASSERT_TRUE(env_.files.CreateFolder(JoinPath(tree, "DB_Data")));
      for (const auto& [name, bytes] : files_) {
        ASSERT_TRUE(env_.files.WriteFile(JoinPath(tree, name), bytes));
      }
    }
  }

  std::vector<std::string> Differences(const std::string& list) {
    return BackupDifferences(env_, old_, list);
  }

  platform::Env& env_ = platform::DefaultEnv();
  testsupport::TempFolder folder_{"velmora-backup-list"};
  const std::string live_ = JoinPath(folder_.Utf8(), "Live");
  const std::string old_ = JoinPath(folder_.Utf8(), "Old");
  const std::vector<std::pair<std::string, std::string>> files_ = {
      {JoinPath("Program", "Velmora.exe"), std::string(70000, 'x')},
      {JoinPath(JoinPath("Program", "Sub"), "Reports.dll"), "reports"},
      {JoinPath("DB_Data", "Velmora.fdb"), std::string(5 << 20, 'd')},
      {JoinPath("DB_Data", "empty.txt"), ""},
  };
};

TEST_F(BackupList, HoldsEveryFileTheCheckReadWithItsSize) {
  HashedFiles checked;
  VerifyFolderCopy(env_, live_, old_, {}, &checked);
  ASSERT_EQ(checked.size(), files_.size());
  for (const auto& [name, bytes] : files_) {
    const auto found = checked.find(JoinPath(old_, name));
    ASSERT_NE(found, checked.end()) << name;
    EXPECT_EQ(found->second.size, bytes.size()) << name;
    EXPECT_EQ(found->second.sha256, FileSha256(env_, JoinPath(old_, name))) << name;
  }
  const std::string list = JoinPath(folder_.Utf8(), "backup.sha256");
  WriteBackupManifest(env_, old_, list, checked);
  EXPECT_EQ(Differences(list), std::vector<std::string>{});
}

// A file changed between the check and the list is not what was verified:
// the list keeps the check's reading, and the changed file is refused as
// any later change would be.
TEST_F(BackupList, KeepsWhatWasVerifiedNotWhatCameAfter) {
  HashedFiles checked;
  VerifyFolderCopy(env_, live_, old_, {}, &checked);
  const std::string changed = JoinPath(JoinPath(JoinPath(old_, "Program"), "Sub"), "Reports.dll");
  ASSERT_TRUE(env_.files.WriteFile(changed, "planted"));

  const std::string list = JoinPath(folder_.Utf8(), "backup.sha256");
  WriteBackupManifest(env_, old_, list, checked);
  const auto differences = Differences(list);
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_NE(differences[0].find(changed), std::string::npos) << differences[0];
}

}  // namespace
}  // namespace updater
