// A root run of velmora-update on an installation under a folder every
// local user may write (mode 1777, as /var/tmp), after another user has
// planted what would turn the run against files outside the installation,
// or where other users may rename what the run makes. The run succeeds or
// refuses; nothing outside the installation changes.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Isql.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The command runs as nobody, the other local user.
void AsNobody(const std::vector<std::string>& command) {
  std::string line = "setpriv --reuid=nobody --regid=nogroup --clear-groups";
  for (const auto& word : command) line += " '" + word + "'";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The names the run's temporary tree may take in the coming seconds, in its
// ddmmyyhhnnss stamp. (The run tries a hundred seconds' names; with every
// one taken it refuses.)
std::vector<std::string> ComingTemporaryNames(int seconds) {
  std::vector<std::string> names;
  const time_t now = ::time(nullptr);
  for (int later = 0; later < seconds; ++later) {
    const time_t moment = now + later;
    struct tm local {};
    localtime_r(&moment, &local);
    char stamp[16];
    strftime(stamp, sizeof stamp, "%d%m%y%H%M%S", &local);
    names.push_back(std::string("Tmp$") + stamp);
  }
  return names;
}

class OtherUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    // The parent as /var/tmp; the installation folder open to everyone's
    // new files too, but sticky, so that nobody renames what root made.
    ASSERT_EQ(chmod(work_.Root().c_str(), 01777), 0);
    ASSERT_EQ(chmod(work_.Installation().c_str(), 01777), 0);
    outside_ = work_.Root() + "/outside";
    fs::create_directories(outside_);
    { std::ofstream(outside_ + "/passwd") << "root:x:0:0\n"; }
    outsideBefore_ = TreeContent(outside_);
  }
  void ExpectOutsideUnchanged() { EXPECT_EQ(TreeContent(outside_), outsideBefore_); }

  const Workspace work_{Parts::Both};
  std::string outside_;
  std::map<std::string, std::string> outsideBefore_;
};

TEST_F(OtherUsers, LinksPlantedUnderTheComingTemporaryNamesAreNeverEntered) {
  std::vector<std::string> planted;
  for (const std::string& name : ComingTemporaryNames(90)) {
    planted.push_back(work_.Installation() + "/" + name);
    ASSERT_NO_FATAL_FAILURE(AsNobody({"ln", "-s", outside_, planted.back()}));
  }
  const struct stat dataBefore = StatOf(work_.Installation() + "/DB_Data");

  const Outcome run = work_.Run({"--yes", work_.Installation()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(isql::Value(work_.Database(), "select VERSIO || '.' || SUB_VERSIO from ATTRS"), "8.0");
  ExpectOutsideUnchanged();
  for (const std::string& link : planted) EXPECT_TRUE(fs::is_symlink(link)) << link;

  // The run's own tree took a name nobody held, closed to others, and its
  // copy of the database folder has the live folder's owner and mode.
  std::vector<std::string> trees;
  for (const std::string& name : NamesStartingWith(work_.Installation(), "Tmp$")) {
    if (!fs::is_symlink(work_.Installation() + "/" + name)) trees.push_back(name);
  }
  ASSERT_EQ(trees.size(), 1u);
  const std::string tree = work_.Installation() + "/" + trees[0];
  EXPECT_EQ(StatOf(tree).st_uid, 0u);
  EXPECT_EQ(StatOf(tree).st_mode & 07777, 0700u);
  const struct stat backup = StatOf(tree + "/Old/DB_Data");
  EXPECT_EQ(backup.st_uid, dataBefore.st_uid);
  EXPECT_EQ(backup.st_gid, dataBefore.st_gid);
  EXPECT_EQ(backup.st_mode & 07777, dataBefore.st_mode & 07777);
  const struct stat live = StatOf(work_.Installation() + "/DB_Data");
  EXPECT_EQ(live.st_uid, dataBefore.st_uid);
  EXPECT_EQ(live.st_mode & 07777, dataBefore.st_mode & 07777);
}

// A lock file another user made first, and a link another user planted
// where the operator asked for the report.
TEST_F(OtherUsers, APlantedLockFileOrReportLinkChangesNothingOutside) {
  const std::string lock = work_.Installation() + ".lock";
  ASSERT_NO_FATAL_FAILURE(AsNobody({"touch", lock}));
  const std::string databaseBefore = DatabaseFingerprint(work_.Database());
  const Outcome locked = work_.Run({"--yes", work_.Installation()});
  EXPECT_NE(locked.exitCode, 0);
  EXPECT_NE(locked.err.find("nobody"), std::string::npos) << locked.err;
  EXPECT_EQ(DatabaseFingerprint(work_.Database()), databaseBefore);
  EXPECT_EQ(ShutdownMode(work_.Database()), "0");
  EXPECT_EQ(StatOf(lock).st_uid, 65534u) << "the other user's file is left as it was";
  fs::remove(lock);

  const std::string report = work_.Root() + "/report.json";
  ASSERT_NO_FATAL_FAILURE(AsNobody({"ln", "-s", outside_ + "/passwd", report}));
  work_.Run({"--yes", "--report", report, work_.Installation()});
  ExpectOutsideUnchanged();
  EXPECT_TRUE(fs::is_symlink(report));
}

// A folder on the way in which other users may rename what root made
// there: the run, the recovery and the check refuse it, naming who may,
// before anything changes.
TEST_F(OtherUsers, AFolderOthersMayRenameInIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* what;
    std::string folder;
    mode_t mode;
    bool nogroup;  // the folder's group is nogroup, nobody's own
    std::string told;
  };
  const Case cases[] = {
      {"the program folder open to all", work_.Installation(), 0777, false,
       "Папку программы \"" + work_.Installation() +
           "\" могут изменять другие пользователи (все пользователи)"},
      {"the program folder open to another group", work_.Installation(), 0775, true,
       "Папку программы \"" + work_.Installation() +
           "\" могут изменять другие пользователи (группа nogroup)"},
      {"the folder above open to all", work_.Root(), 0777, false,
       "Папку \"" + work_.Root() + "\", в которой находится папка программы \"" + work_.Installation() +
           "\", могут изменять другие пользователи (все пользователи)"},
  };
  const std::string databaseBefore = DatabaseFingerprint(work_.Database());
  const auto programBefore = TreeContent(work_.Program());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.folder.c_str(), c.mode), 0);
    if (c.nogroup) {
      ASSERT_EQ(chown(c.folder.c_str(), static_cast<uid_t>(-1), 65534), 0);
    }
    // Nobody may indeed: a file of theirs goes in and out again.
    ASSERT_NO_FATAL_FAILURE(AsNobody({"touch", c.folder + "/nobody-was-here"}));
    ASSERT_NO_FATAL_FAILURE(AsNobody({"rm", c.folder + "/nobody-was-here"}));

    // A failed recovery leaves the installation to an administrator.
    const std::pair<std::vector<std::string>, int> commands[] = {
        {{"--yes", work_.Installation()}, 1},
        {{"--recover", work_.Installation()}, 3},
        {{"--check", work_.Installation()}, 1},
    };
    for (const auto& [command, exitCode] : commands) {
      SCOPED_TRACE(command.front());
      const Outcome run = work_.Run(command);
      EXPECT_EQ(run.exitCode, exitCode) << run.out << run.err;
      EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("ничего не изменено"), std::string::npos) << run.err;
      if (command.front() == "--check") {
        EXPECT_NE(run.err.find("[no] other users: "), std::string::npos) << run.err;
      }
      EXPECT_EQ(ShutdownMode(work_.Database()), "0");
      EXPECT_EQ(DatabaseFingerprint(work_.Database()), databaseBefore);
      EXPECT_EQ(TreeContent(work_.Program()), programBefore);
      EXPECT_TRUE(NamesStartingWith(work_.Installation(), "Tmp$").empty());
      EXPECT_FALSE(fs::exists(work_.Journal()));
    }
    ASSERT_EQ(chmod(c.folder.c_str(), 01777), 0);
    ASSERT_EQ(chown(c.folder.c_str(), static_cast<uid_t>(-1), 0), 0);
    ExpectOutsideUnchanged();
  }
}

// A link another user planted in place of a folder on the way to a record:
// where the updater keeps its log, or where the operator asked for the
// report. Nothing is written where it leads.
TEST_F(OtherUsers, ALinkPlantedOnTheWayToARecordLeadsNowhere) {
  struct Case {
    const char* what;
    std::string shared;  // the folder nobody may put names in (sticky, as /var/tmp)
    std::string planted;
    std::vector<std::string> command;
    int exitCode;
    std::string told;
  };
  const std::string reports = work_.Root() + "/reports";
  const Case cases[] = {
      {"the updater's log folder",
       work_.Root() + "/bin",
       work_.Root() + "/bin/Logs",
       {"--yes", work_.Installation()},
       1,
       "Не удалось создать файл журнала \"" + work_.Root() + "/bin/Logs/"},
      {"the report's folder",
       work_.Root(),
       reports,
       {"--check", "--report", reports + "/check.json", work_.Installation()},
       0,
       "velmora-update: cannot write the report " + reports + "/check.json"},
  };
  const std::string databaseBefore = DatabaseFingerprint(work_.Database());
  const auto programBefore = TreeContent(work_.Program());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(chmod(c.shared.c_str(), 01777), 0);
    ASSERT_NO_FATAL_FAILURE(AsNobody({"ln", "-s", outside_, c.planted}));

    const Outcome run = work_.Run(c.command);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"" + c.planted + "\" on the way is a symbolic link made by user nobody"),
              std::string::npos)
        << run.err;
    ExpectOutsideUnchanged();
    EXPECT_TRUE(fs::is_symlink(c.planted));
    EXPECT_EQ(ShutdownMode(work_.Database()), "0");
    EXPECT_EQ(DatabaseFingerprint(work_.Database()), databaseBefore);
    EXPECT_EQ(TreeContent(work_.Program()), programBefore);
    fs::remove(c.planted);
  }
}

}  // namespace
}  // namespace e2e
