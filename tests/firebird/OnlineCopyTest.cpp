// The copy of a live database that its own server makes, against the real
// server: a backup and a restore through the Services API, and the drop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Errors.h"
#include "server/OnlineCopy.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/support/Isql.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using fbtest::kClientLibrary;
using fbtest::kServerPrefix;
using fbtest::RawAttachment;
using fbtest::TestDatabase;
using fbtest::TestPassword;

// For waits that are never to be stopped: the callback is asked whether to go on.
const KeepGoing kAlways = [] { return true; };

// Each test gets a new live database with one committed row, ID 7. That value is how the tests
// recognise the data in a copy, and how they see that the live database was left alone.
class OnlineCopyTest : public ::testing::Test {
 protected:
  OnlineCopyTest() : env_(platform::DefaultEnv()), password_(TestPassword()) {
    isql::UseTestCredentials();
    // This attachment closes when the constructor ends, so a test starts with no attachment of the
    // fixture's still open.
    RawAttachment live(database_.DatabaseString(), "SYSDBA", password_);
    // Each Execute commits, so the table exists by the time the insert is prepared.
    live.Execute("CREATE TABLE ROWS_KEPT (ID INTEGER)");
    live.Execute("INSERT INTO ROWS_KEPT VALUES (7)");
  }

  std::string InFolder(const std::string& name) const {
    // Files beside the database lie where the server may write, and they go away with the
    // temporary folder.
    return (fs::path(database_.Path()).parent_path() / name).string();
  }

  std::string ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const GeneralError& error) {
      return error.Message();
    }
    // A call that does not throw yields this marker, so a missing error shows up readably in a
    // failed expectation.
    return "(no error)";
  }

  platform::Env& env_;
  std::string password_;
  TestDatabase database_;
};

// The copy holds the live database's rows, the live database stays as it
// was, and the dropped copy leaves no file behind.
TEST_F(OnlineCopyTest, BacksUpRestoresAndDropsWhileTheLiveDatabaseWorks) {
  const std::string backup = InFolder("copy.fbk");
  const std::string copy = InFolder("copy.fdb");
  // Stays attached through the backup and the restore, and is used again afterwards to show that
  // the live database still takes writes.
  RawAttachment user(database_.DatabaseString(), "SYSDBA", password_);
  ASSERT_TRUE(BackUpDatabaseOnline(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_,
                                   backup, kAlways));
  EXPECT_TRUE(fs::exists(backup));
  const std::string copyString = DatabaseOnSameServer(database_.DatabaseString(), copy);
  ASSERT_TRUE(RestoreDatabaseCopy(env_, kClientLibrary, copyString, "SYSDBA", password_, backup, kAlways));
  EXPECT_EQ(isql::Value(copyString, "select ID from ROWS_KEPT"), "7");
  user.Execute("INSERT INTO ROWS_KEPT VALUES (8)");
  // Two rows: 7 from the fixture and the 8 inserted after the copy was made.
  EXPECT_EQ(isql::Value(database_.DatabaseString(), "select count(*) from ROWS_KEPT"), "2");
  DropDatabase(env_, kClientLibrary, copyString, "SYSDBA", password_);
  EXPECT_FALSE(fs::exists(copy));
}

// The server's own words, naming the file it could not write or replace.
TEST_F(OnlineCopyTest, AFailedServiceRaisesTheServersText) {
  // The folder "missing" is never created, so the server cannot open the backup file there.
  const std::string missingFolder = InFolder("missing/copy.fbk");
  const std::string backupError = ErrorOf([&] {
    BackUpDatabaseOnline(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_,
                         missingFolder, kAlways);
  });
  EXPECT_NE(backupError.find("missing/copy.fbk"), std::string::npos) << backupError;

  const std::string backup = InFolder("copy.fbk");
  ASSERT_TRUE(BackUpDatabaseOnline(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_,
                                   backup, kAlways));
  // The backup is good this time; the restore has to fail because its target is the live database
  // itself.
  const std::string restoreError = ErrorOf([&] {
    RestoreDatabaseCopy(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_, backup,
                        kAlways);
  });
  EXPECT_NE(restoreError, "(no error)");
  EXPECT_EQ(isql::Value(database_.DatabaseString(), "select ID from ROWS_KEPT"), "7")
      << "a restore never replaces a database that is there";
}

TEST_F(OnlineCopyTest, AStoppedWaitReturnsFalse) {
  int asked = 0;
  EXPECT_FALSE(BackUpDatabaseOnline(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_,
                                    InFolder("copy.fbk"), [&] { return ++asked < 1; }));
  EXPECT_EQ(asked, 1);
}

// Works on strings alone, so it needs neither the fixture nor a server. The forms are a server
// with a port, a server by itself, and a bare path, which has no prefix to keep.
TEST(DatabaseOnSameServer, KeepsThePrefixOfEachForm) {
  const struct {
    const char* database;
    const char* expected;
  } cases[] = {
      {"localhost/3051:/srv/db/Velmora.fdb", "localhost/3051:/tmp/x.fdb"},
      {"server:/srv/db/Velmora.fdb", "server:/tmp/x.fdb"},
      {"/srv/db/Velmora.fdb", "/tmp/x.fdb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DatabaseOnSameServer(c.database, "/tmp/x.fdb"), c.expected) << c.database;
  }
}

}  // namespace
}  // namespace updater
