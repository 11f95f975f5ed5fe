// Tree walks run as root in folders other users can write: a link another
// user plants as a tree's top, or swaps in for a folder while the walk
// runs, is never followed, and copies keep each folder's owner and mode.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "core/Errors.h"
#include "platform/Env.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/posix/PosixTestSupport.h"
#include "update/FolderTrees.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;
// Numeric ids need no account on the machine. User and group differ, so a copy that mixes them up
// is noticed.
constexpr uid_t kServerUser = 4711;
constexpr gid_t kServerGroup = 4712;

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct stat StatOf(const std::string& path) {
  // lstat describes a link itself and not its target, which the checks of a planted link's owner
  // rely on. If it fails, the caller gets a zeroed struct and the test goes on as failed.
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// The other local user plants the link: ln runs as nobody.
void LinkAsNobody(const std::string& target, const std::string& link) {
  // The single quotes keep the shell from expanding the $0 in names such as Tmp$010125120000.
  const std::string line = "setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s '" + target +
                           "' '" + link + "'";
  // A fatal assertion leaves just this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
  ASSERT_EQ(StatOf(link).st_uid, kNobodyUser);
}

// A file system that swaps a folder for a link to another place right after
// the walk has listed the folder above it: the moment a walk by paths would
// follow the link.
class SwappingFileSystem : public PosixFileSystem {
 public:
  // The listing is taken before the swap, so the caller gets entries that still call the name a
  // folder while the disk already has a link there.
  std::optional<std::vector<FolderEntry>> ListOpenFolder(Handle folder) override {
    auto entries = PosixFileSystem::ListOpenFolder(folder);
    if (swap) {
      // The action is taken out before it runs and so happens once per arming, at the first folder
      // listed, which is the top of the tree. A moved-from std::function has no defined content,
      // hence the explicit nullptr.
      auto once = std::move(swap);
      swap = nullptr;
      once();
    }
    return entries;
  }
  std::function<void()> swap;
};

class TreeWalks : public ::testing::Test {
 protected:
  void SetUp() override {
    // Giving files to other users and running ln as nobody both need root.
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    root_ = posix::MakeTemporaryFolder("updater-tree-walks");
    // The installation under a folder every user may write, as /var/tmp.
    ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("shared").c_str(), 01777), 0);
    // mkdir's mode is cut by the umask: with 022, 01777 would become 01755 and nobody could not
    // plant a link here. chmod sets it exactly.
    ASSERT_EQ(chmod(Path("shared").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(Path("outside").c_str(), 0755), 0);
    Write(Path("outside/passwd"), "root:x:0:0\n");
  }
  void TearDown() override { posix::RemoveTree(root_); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // Covers both ways of following a link: the content check notices a deletion or overwrite, the
  // count notices anything copied in.
  void ExpectOutsideUnchanged() {
    EXPECT_EQ(Read(Path("outside/passwd")), "root:x:0:0\n");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("outside"))) ++entries;
    EXPECT_EQ(entries, 1u) << "nothing appeared outside";
  }

  std::string root_;
  SwappingFileSystem files_;
  // The services are the default ones except for the file system. The walks must reach this very
  // files_, since the tests arm its swap after env_ is built.
  Env env_{DefaultEnv().services, DefaultEnv().registry,  DefaultEnv().processes, files_,
           DefaultEnv().clock,    DefaultEnv().libraries, DefaultEnv().resources, DefaultEnv().folders};
};

TEST_F(TreeWalks, ALinkAnotherUserPlantsAsATreesTopIsRefused) {
  ASSERT_EQ(mkdir(Path("source").c_str(), 0755), 0);
  Write(Path("source/Velmora.exe"), "new");
  const std::string link = Path("shared/Tmp$010125120000");
  ASSERT_NO_FATAL_FAILURE(LinkAsNobody(Path("outside"), link));
  // The link is tried in each role a path can have: the tree to delete, the source, the
  // destination and the folder to create.
  const struct {
    const char* what;
    std::function<void()> walk;
  } cases[] = {
      {"delete", [&] { DeleteFolderTree(env_, link); }},
      {"copy from", [&] { CopyFolderTree(env_, link, Path("copy")); }},
      {"copy into", [&] { CopyFolderTree(env_, Path("source"), link); }},
      {"create", [&] { CreateFolder(env_, link); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.walk(), GeneralError);
    ExpectOutsideUnchanged();
    EXPECT_TRUE(fs::is_symlink(link)) << "the link itself stays, for the operator to see";
  }
  // The throw itself is checked in the loop above; here the message has to say that the path is a
  // link.
  try {
    DeleteFolderTree(env_, link);
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("является ссылкой"), std::string::npos) << error.Message();
  }
}

TEST_F(TreeWalks, AFolderSwappedForALinkDuringTheWalkIsNotFollowed) {
  const std::string tree = Path("shared/Tmp$010125120000");
  // Parents come first, as mkdir makes one level at a time; the empty name stands for the tree
  // itself.
  for (const char* folder : {"", "/Old", "/Old/DB_Data"}) {
    ASSERT_EQ(mkdir((tree + folder).c_str(), 0700), 0);
  }
  Write(tree + "/Old/DB_Data/Velmora.fdb", "copy");
  const auto swapOld = [&] {
    // The folder is moved and not deleted, so the second half of the test can put it back.
    ASSERT_EQ(rename((tree + "/Old").c_str(), Path("moved-away").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), (tree + "/Old").c_str()), 0);
  };

  // The copy lists the tree and learns of a folder Old, which is a link to outside by the time it
  // is opened. A walk by paths would then copy passwd.
  files_.swap = swapOld;
  EXPECT_THROW(CopyFolderTree(env_, tree, Path("copy")), GeneralError);
  ExpectOutsideUnchanged();
  EXPECT_FALSE(fs::exists(Path("copy/Old/passwd"))) << "the copy did not read through the link";

  // fs::remove takes away the link and leaves its target, which frees the name for the real
  // folder.
  fs::remove(tree + "/Old");
  ASSERT_EQ(rename(Path("moved-away").c_str(), (tree + "/Old").c_str()), 0);
  // The first walk used up the swap, so it is armed again for the deletion.
  files_.swap = swapOld;
  try {
    DeleteFolderTree(env_, tree);
  } catch (const GeneralError&) {
    // The link itself may or may not go; what it points at must stay.
  }
  ExpectOutsideUnchanged();
}

TEST_F(TreeWalks, ATreesSizeCountsNothingBehindALink) {
  const std::string tree = Path("shared/Tmp$010125120000");
  for (const char* folder : {"", "/Old", "/Old/DB_Data"}) {
    ASSERT_EQ(mkdir((tree + folder).c_str(), 0700), 0);
  }
  Write(tree + "/Velmora.log", "12345");
  Write(tree + "/Old/DB_Data/Velmora.fdb", "copy");
  // 5 bytes of Velmora.log and 4 of Velmora.fdb two folders down.
  EXPECT_EQ(FolderTreeSize(env_, tree), 9u);

  const std::string link = Path("shared/Tmp$020125120000");
  ASSERT_NO_FATAL_FAILURE(LinkAsNobody(Path("outside"), link));
  // Sizing a link gives zero and does not throw, unlike the copying and deleting walks.
  EXPECT_EQ(FolderTreeSize(env_, link), 0u) << "a link in the tree's place";

  files_.swap = [&] {
    ASSERT_EQ(rename((tree + "/Old").c_str(), Path("moved-away").c_str()), 0);
    ASSERT_EQ(symlink(Path("outside").c_str(), (tree + "/Old").c_str()), 0);
  };
  // Old becomes a link once the top is listed, so its 4 bytes drop out and the 5 of the log
  // remain; the 11 of outside/passwd must not be added.
  EXPECT_EQ(FolderTreeSize(env_, tree), 5u) << "a folder swapped for a link after the listing";
}

TEST_F(TreeWalks, CopiesKeepEachFoldersOwnerGroupAndMode) {
  const std::string data = Path("shared/DB_Data");
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((data + "/Archive").c_str(), 0750), 0);
  Write(data + "/Archive/Velmora.fdb", "database");
  // The two folders get different owners, groups and modes, so a copy that passes the parent's
  // values down, or keeps root's, fails.
  ASSERT_EQ(chown(data.c_str(), kNobodyUser, kNobodyGroup), 0);
  ASSERT_EQ(chmod(data.c_str(), 0700), 0);
  ASSERT_EQ(chown((data + "/Archive").c_str(), kServerUser, kServerGroup), 0);
  // The setgid bit 02000 is set by chmod because mkdir need not honour it.
  ASSERT_EQ(chmod((data + "/Archive").c_str(), 02750), 0);

  // The temporary tree is the run's own and closed to others.
  const std::string tree = Path("shared/Tmp$010125120000");
  CreateFolder(env_, tree);
  // The mask drops the file type from st_mode and keeps the permission, setuid, setgid and sticky
  // bits.
  EXPECT_EQ(StatOf(tree).st_mode & 07777, 0700u);

  CopyFolderTree(env_, data, tree + "/DB_Data");
  // The original is deleted so that the restore has to make its folders anew; the second round of
  // the loop below therefore checks a copy of a copy.
  DeleteFolderTree(env_, data);
  CopyFolderTree(env_, tree + "/DB_Data", data);  // the restore
  for (const std::string& copy : {tree + "/DB_Data", data}) {
    SCOPED_TRACE(copy);
    const struct stat top = StatOf(copy);
    EXPECT_EQ(top.st_uid, kNobodyUser);
    EXPECT_EQ(top.st_gid, kNobodyGroup);
    EXPECT_EQ(top.st_mode & 07777, 0700u);
    const struct stat inner = StatOf(copy + "/Archive");
    EXPECT_EQ(inner.st_uid, kServerUser);
    EXPECT_EQ(inner.st_gid, kServerGroup);
    EXPECT_EQ(inner.st_mode & 07777, 02750u);
    EXPECT_EQ(Read(copy + "/Archive/Velmora.fdb"), "database");
  }
}

}  // namespace
}  // namespace updater::platform
