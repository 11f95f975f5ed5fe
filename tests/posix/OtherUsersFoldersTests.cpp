// A root run among folders other local users may write. Which folder on
// the way to a program folder lets them rename what root keeps there, and
// the records root writes (log, journal, lock, report) reached through a
// link such a user planted in place of a folder on the way: never followed,
// while the system's own links above such folders still are.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/PosixFileSystem.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

// The command runs as nobody, the other local user.
void AsNobody(const std::string& command) {
  const std::string line = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + command;
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

gid_t NoGroup() {
  const group* entry = getgrnam("nogroup");
  return entry != nullptr ? entry->gr_gid : 65534;
}

uid_t Nobody() {
  const passwd* entry = getpwnam("nobody");
  return entry != nullptr ? entry->pw_uid : 65534;
}

class FoldersOpenToOthers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    // Root's own folders, as /var/tmp's sticky mode leaves them.
    root_ = posix::MakeTemporaryFolder("updater-open-folders");
    fs::create_directories(Path("a/b/c"));
    for (const char* folder : {"a", "a/b", "a/b/c"}) ASSERT_EQ(chmod(Path(folder).c_str(), 0755), 0);
  }
  void TearDown() override { posix::RemoveTree(root_); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  std::string root_;
  PosixFileSystem files_;
};

TEST_F(FoldersOpenToOthers, TheNearestFolderWhereOthersMayRenameAndWhoTheyAre) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> arrange;
    const char* folder;  // the one reported, nullptr for none
    bool owner;
    bool group;
    bool everyone;
  };
  const auto mode = [](const char* name, mode_t mode) {
    return [=](const std::string& root) { ASSERT_EQ(chmod((root + "/" + name).c_str(), mode), 0); };
  };
  const auto owned = [](const char* name, uid_t user, gid_t group, mode_t mode) {
    return [=](const std::string& root) {
      ASSERT_EQ(chown((root + "/" + name).c_str(), user, group), 0);
      ASSERT_EQ(chmod((root + "/" + name).c_str(), mode), 0);
    };
  };
  const Case cases[] = {
      {"root's folders closed to others", [](const std::string&) {}, nullptr, false, false, false},
      {"open to all", mode("a/b/c", 0777), "a/b/c", false, false, true},
      {"open to all but sticky", mode("a/b/c", 01777), nullptr, false, false, false},
      {"open to another group", owned("a/b/c", 0, NoGroup(), 0775), "a/b/c", false, true, false},
      {"open to another group but sticky", owned("a/b/c", 0, NoGroup(), 01775), nullptr, false, false,
       false},
      {"open to the caller's own group", owned("a/b/c", 0, getegid(), 0775), nullptr, false, false, false},
      {"another user's, closed", owned("a/b/c", Nobody(), NoGroup(), 0755), "a/b/c", true, false, false},
      {"another user's, sticky", owned("a/b/c", Nobody(), NoGroup(), 01777), "a/b/c", true, false, false},
      {"the folder above open to all", mode("a/b", 0777), "a/b", false, false, true},
      {"two above open to all", mode("a", 0777), "a", false, false, true},
      {"open everywhere: the nearest",
       [&](const std::string& root) {
         mode("a", 0777)(root);
         mode("a/b/c", 0777)(root);
       },
       "a/b/c", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
      ASSERT_EQ(chown(Path(folder).c_str(), 0, 0), 0);
      ASSERT_EQ(chmod(Path(folder).c_str(), 0755), 0);
    }
    c.arrange(root_);
    const auto open = files_.NearestFolderOpenToOthers(Path("a/b/c"));
    if (c.folder == nullptr) {
      EXPECT_FALSE(open) << open->folder;
      continue;
    }
    ASSERT_TRUE(open);
    EXPECT_EQ(open->folder, Path(c.folder));
    EXPECT_EQ(open->owner, c.owner ? "nobody" : "");
    EXPECT_EQ(open->group, c.group ? "nogroup" : "");
    EXPECT_EQ(open->everyone, c.everyone);
  }
}

// A link on the way, and the folders above its target: the written path
// alone would not show the folder it leads through.
TEST_F(FoldersOpenToOthers, TheFoldersALinkLeadsThroughCountToo) {
  fs::create_directories(Path("elsewhere/inner/c"));
  ASSERT_EQ(chmod(Path("elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Path("elsewhere/inner").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Path("elsewhere/inner").c_str(), Path("a/link").c_str()), 0);

  const auto open = files_.NearestFolderOpenToOthers(Path("a/link/c"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->folder, Path("elsewhere"));
  EXPECT_TRUE(open->everyone);
}

// Only a user who may change the folder above could have taken a folder
// away, and that folder is judged.
TEST_F(FoldersOpenToOthers, AMissingFolderOnTheWayIsPassedOver) {
  EXPECT_FALSE(files_.NearestFolderOpenToOthers(Path("a/b/missing/c")));
  ASSERT_EQ(chmod(Path("a/b").c_str(), 0777), 0);
  const auto open = files_.NearestFolderOpenToOthers(Path("a/b/missing/c"));
  ASSERT_TRUE(open);
  EXPECT_EQ(open->folder, Path("a/b"));
}

// The records the updater writes, each reached through the path.
struct Record {
  const char* what;
  std::function<bool(PosixFileSystem&, const std::string&)> write;
};

std::vector<Record> Records() {
  return {
      {"the log started",
       [](PosixFileSystem& files, const std::string& path) { return files.WriteFile(path, "x"); }},
      {"the log appended to",
       [](PosixFileSystem& files, const std::string& path) { return files.AppendFile(path, "line\r\n"); }},
      {"the lock taken",
       [](PosixFileSystem& files, const std::string& path) {
         const Handle lock = files.LockFile(path);
         files.CloseFile(lock);
         return lock != kNoHandle;
       }},
  };
}

// What lies where a planted link leads: root's own folder, which no record
// may reach.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

class PlantedLinksOnTheWay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    // /tmp lets every user put names in it: a folder closed to others for
    // the system's own links lies elsewhere, in /run, root's as "/" is.
    struct stat run {};
    ASSERT_EQ(stat("/run", &run), 0);
    if (run.st_uid != 0 || (run.st_mode & 022) != 0) GTEST_SKIP() << "/run is not root's alone here";
    char base[] = "/run/updater-links-XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    closed_ = base;
    ASSERT_EQ(chmod(closed_.c_str(), 0755), 0);
    // Root's own folder, which a planted link would lead the write into.
    target_ = closed_ + "/private";
    ASSERT_EQ(mkdir(target_.c_str(), 0700), 0);
    std::ofstream(target_ + "/Velmora.log") << "root's own";
    open_ = posix::MakeTemporaryFolder("updater-planted-links");
  }
  void TearDown() override {
    if (!open_.empty()) posix::RemoveTree(open_);
    if (!closed_.empty()) posix::RemoveTree(closed_);
  }

  std::string closed_;
  std::string target_;
  std::string open_;
  PosixFileSystem files_;
};

TEST_F(PlantedLinksOnTheWay, ALinkInOrBelowAFolderOthersMayWriteIsNotFollowed) {
  struct Case {
    const char* what;
    mode_t mode;           // of the folder the link lies in, below the open temporary folder
    bool plantedByNobody;  // else root's own link, as a run left it
    const char* owner;     // told in the refusal
  };
  const Case cases[] = {
      {"in a folder open to all", 0777, true, "nobody"},
      {"in a sticky folder open to all", 01777, true, "nobody"},
      {"root's own below a folder open to all", 0755, false, "root"},
  };
  for (const Case& c : cases) {
    for (const Record& record : Records()) {
      SCOPED_TRACE(std::string(c.what) + ", " + record.what);
      const std::string folder = open_ + "/logs-" + std::to_string(c.mode);
      fs::create_directories(folder);
      ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
      const std::string link = folder + "/Logs";
      if (c.plantedByNobody) {
        ASSERT_NO_FATAL_FAILURE(AsNobody("ln -s '" + target_ + "' '" + link + "'"));
      } else {
        ASSERT_EQ(symlink(target_.c_str(), link.c_str()), 0);
      }

      EXPECT_FALSE(record.write(files_, link + "/Velmora.log"));
      const SystemError error = files_.LastError();
      EXPECT_EQ(error.kind, ErrorKind::AccessDenied) << error.text;
      EXPECT_NE(error.text.find("\"" + link + "\" on the way is a symbolic link made by user " + c.owner),
                std::string::npos)
          << error.text;
      EXPECT_EQ(Names(target_), std::vector<std::string>{"Velmora.log"});
      std::ifstream kept(target_ + "/Velmora.log");
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "root's own");
      fs::remove_all(folder);
    }
  }
}

// A link of the system's above every folder others may write leads on; the
// walk judges the folders it leads through as it judges the written ones.
TEST_F(PlantedLinksOnTheWay, ALinkAboveIsFollowedAndTheFoldersItLeadsToAreJudged) {
  const std::string real = closed_ + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
  ASSERT_EQ(symlink(real.c_str(), (closed_ + "/absolute").c_str()), 0);
  ASSERT_EQ(symlink("real", (closed_ + "/relative").c_str()), 0);
  ASSERT_EQ(symlink("absolute", (closed_ + "/chained").c_str()), 0);
  ASSERT_EQ(symlink(open_.c_str(), (closed_ + "/to-open").c_str()), 0);
  const std::string shared = open_ + "/shared";
  ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open_.c_str(), 0777), 0);
  ASSERT_NO_FATAL_FAILURE(AsNobody("ln -s '" + target_ + "' '" + open_ + "/planted'"));

  struct Case {
    const char* what;
    std::string path;
    std::string written;  // where the record lands; empty: refused
  };
  const Case cases[] = {
      {"through an absolute link", closed_ + "/absolute/record", real + "/record"},
      {"through a relative link", closed_ + "/relative/record", real + "/record"},
      {"through a link to a link", closed_ + "/chained/record", real + "/record"},
      {"back up with ..", closed_ + "/relative/../real/record", real + "/record"},
      {"on into a real folder of an open one", closed_ + "/to-open/shared/record", shared + "/record"},
      {"on into a link planted in the open one", closed_ + "/to-open/planted/record", ""},
  };
  for (const Case& c : cases) {
    for (const Record& record : Records()) {
      SCOPED_TRACE(std::string(c.what) + ", " + record.what);
      if (!c.written.empty()) std::ofstream(c.written) << "";
      const bool written = record.write(files_, c.path);
      EXPECT_EQ(written, !c.written.empty()) << files_.LastError().text;
      if (!c.written.empty()) {
        EXPECT_TRUE(fs::exists(c.written));
        fs::remove(c.written);
      }
      EXPECT_EQ(Names(target_), std::vector<std::string>{"Velmora.log"});
    }
  }
}

}  // namespace
}  // namespace updater::platform
