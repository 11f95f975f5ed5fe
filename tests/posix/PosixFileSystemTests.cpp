// The Linux meanings of the file notions that the contract leaves open.

#include <gtest/gtest.h>

#include <pwd.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Env.h"
#include "platform/posix/PosixFileSystem.h"
#include "sys/uQpxRout.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

using updater::CopyFileForced;
namespace fs = std::filesystem;

// The current folder is joined only to relative paths: "../x" in /opt/QPX drops QPX and gives
// /opt/x. Surplus ".." stops at the root, and an empty path stays empty instead of becoming the
// current folder. A last part of "." or ".." names a folder, so the result keeps a separator:
// "/a/b/.." gives "/a/".
TEST(NormalisePath, FoldsDotsAndKeepsATrailingSeparator) {
  struct Case {
    const char* path;
    const char* current;
    const char* expected;
  };
  const Case cases[] = {
      {"", "/work", ""},
      {"Velmora", "/opt/QPX", "/opt/QPX/Velmora"},
      {"./Velmora/", "/opt/QPX", "/opt/QPX/Velmora/"},
      {"../x", "/opt/QPX", "/opt/x"},
      {"/a/b/../../..", "/", "/"},
      {"/a//b/./c", "/", "/a/b/c"},
      {"/a/b/..", "/", "/a/"},
      {"/a/b/.", "/", "/a/b/"},
      {"/", "/x", "/"},
      {"Папка с пробелами/файл", "/home/оператор", "/home/оператор/Папка с пробелами/файл"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(NormalisePath(c.path, c.current), c.expected);
  }
}

// Accounts the tests hand files to; they need not exist by name.
constexpr uid_t kServerUser = 4711;
// Differs from the caller's own group 0, which is what makes the group-write row of the ownership
// test fail there.
constexpr gid_t kServerGroup = 4712;
// Given as numbers because the child of CopyAsAccount switches to them directly, without looking
// the account up.
constexpr uid_t kNobodyUser = 65534;
constexpr gid_t kNobodyGroup = 65534;

// Each test works in a fresh folder of its own. The helpers go through the standard library and
// plain system calls, so an expectation about files_ does not rest on the code being tested.
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override { root_ = posix::MakeTemporaryFolder("updater-posix-files"); }
  void TearDown() override { posix::RemoveTree(root_); }

  // A plain join that keeps a trailing slash, which the tests use to name a file as if it were a
  // folder.
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // A file that cannot be opened reads as an empty string, so comparing with non-empty bytes also
  // proves that the file exists.
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // An existing file is emptied but keeps its mode, and a new one gets its mode from the umask.
  // Tests that depend on permissions therefore call chmod afterwards.
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Uses lstat, so a link answers for itself and not for its target. The mask keeps the
  // set-user-id, set-group-id and sticky bits beside the nine permission bits. On failure the
  // zeroed struct makes the result 0.
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string root_;
  PosixFileSystem files_;
};

// The server that writes a database runs as the file's owner or group:
// the folder becomes theirs, and no one else's (root keeps its access).
TEST_F(PosixFiles, AFolderSharedWithAFilesOwnerIsTheirsAndClosedToOthers) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  // Takes user and group from the account database, so the group is the account's own primary one
  // on this system.
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  Write(Path("server.fdb"), "pages");
  ASSERT_EQ(chown(Path("server.fdb").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(mkdir(Path("copy").c_str(), 0755), 0);
  const Handle folder = files_.OpenFolder(Path("copy"));
  ASSERT_NE(folder, kNoHandle);
  EXPECT_TRUE(files_.ShareFolderWithOwnerOf(folder, Path("server.fdb")));
  // The failing call comes second on purpose: the checks below then also show that it left the
  // owner and mode set by the first call alone.
  EXPECT_FALSE(files_.ShareFolderWithOwnerOf(folder, Path("missing.fdb")));
  files_.CloseFolder(folder);
  struct stat info {};
  ASSERT_EQ(stat(Path("copy").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, nobody->pw_uid);
  EXPECT_EQ(info.st_gid, nobody->pw_gid);
  // Starting from 0755, the group gains write and others lose read and search.
  EXPECT_EQ(Mode(Path("copy")), 0770u);
}

TEST_F(PosixFiles, HiddenIsTheLeadingDotAndCannotBeChanged) {
  Write(Path(".profile"), "p");
  Write(Path("plain"), "p");
  // Fixes the mode whatever the umask is, so that the later comparison with 0644 shows whether the
  // refused call touched it.
  chmod(Path("plain").c_str(), 0644);
  EXPECT_EQ(files_.GetAttributes(Path(".profile")), kAttributeHidden);
  EXPECT_EQ(files_.GetAttributes(Path("plain")), 0u);
  EXPECT_EQ(files_.GetAttributes(Path("plain/")), kInvalidAttributes) << "a file as a folder";

  // Asking to hide a plain name fails and changes nothing, read-only included.
  EXPECT_FALSE(files_.SetAttributes(Path("plain"), kAttributeHidden | kAttributeReadOnly));
  EXPECT_EQ(Mode(Path("plain")), 0644u);
  // Leaving out the hidden bit asks to unhide a dotted name, which a change of attributes cannot
  // do. The same request with the bit included succeeds on the next line.
  EXPECT_FALSE(files_.SetAttributes(Path(".profile"), kAttributeReadOnly));
  EXPECT_TRUE(files_.SetAttributes(Path(".profile"), kAttributeHidden | kAttributeReadOnly));
  EXPECT_EQ(files_.GetAttributes(Path(".profile")), kAttributeHidden | kAttributeReadOnly);
}

TEST_F(PosixFiles, AWrittenProgramNamedExeMayBeRun) {
  // The umask belongs to the whole process and decides the modes of new files. With 022, a program
  // asked for as 0777 ends as 0755 and a plain file asked for as 0666 ends as 0644.
  const mode_t mask = umask(022);
  ASSERT_TRUE(files_.WriteFile(Path("files.exe"), "program"));
  ASSERT_TRUE(files_.WriteFile(Path("Velmora.EXE"), "program"));
  ASSERT_TRUE(files_.WriteFile(Path("Velmora.chm"), "help"));
  // The leading dot makes this a hidden name and not an extension, so the file must not become
  // executable.
  ASSERT_TRUE(files_.WriteFile(Path(".exe"), "a hidden file without extension"));
  umask(mask);
  EXPECT_EQ(Mode(Path("files.exe")), 0755u);
  EXPECT_EQ(Mode(Path("Velmora.EXE")), 0755u);
  EXPECT_EQ(Mode(Path("Velmora.chm")), 0644u);
  EXPECT_EQ(Mode(Path(".exe")), 0644u);
}

// Setting read-only turns 0664 into 0444, but clearing it gives 0644 and not 0664. The group's
// write bit is not remembered, so the round trip does not restore the first mode.
TEST_F(PosixFiles, ReadOnlyTakesEveryWriteBitAndGivesBackTheOwners) {
  Write(Path("a"), "a");
  chmod(Path("a").c_str(), 0664);
  ASSERT_TRUE(files_.SetAttributes(Path("a"), kAttributeReadOnly));
  EXPECT_EQ(Mode(Path("a")), 0444u);
  ASSERT_TRUE(files_.SetAttributes(Path("a"), 0));
  EXPECT_EQ(Mode(Path("a")), 0644u);
}

TEST_F(PosixFiles, AFoldersReadOnlyBitIsReportedButNeverApplied) {
  fs::create_directory(Path("folder"));
  chmod(Path("folder").c_str(), 0755);
  // On Linux a folder without write permission lets ordinary users neither add nor remove entries,
  // unlike a read-only folder on Windows. The call therefore reports success and leaves 0755 as it
  // is.
  ASSERT_TRUE(files_.SetAttributes(Path("folder"), kAttributeDirectory | kAttributeReadOnly));
  EXPECT_EQ(Mode(Path("folder")), 0755u);
  chmod(Path("folder").c_str(), 0555);
  EXPECT_EQ(files_.GetAttributes(Path("folder")), kAttributeDirectory | kAttributeReadOnly);
}

TEST_F(PosixFiles, LinksAreListedAsLinksAndNeverAsFolders) {
  fs::create_directory(Path("real"));
  fs::create_directory_symlink(Path("real"), Path("to folder"));
  fs::create_symlink(Path("nowhere"), Path("dangling"));
  auto entries = files_.ListFolder(root_);
  ASSERT_TRUE(entries.has_value());
  // Exactly the three entries made above: "." and ".." are not listed, and a link with no target
  // still is.
  ASSERT_EQ(entries->size(), 3u);
  for (const auto& entry : *entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.isLink, entry.name != "real");
    // The link to a real folder must say false here, or a recursive walk would follow it out of
    // the tree.
    EXPECT_EQ(entry.isFolder, entry.name == "real");
  }
  // Deleting a link removes the link, never what it points to.
  EXPECT_TRUE(files_.DeleteFile(Path("to folder")));
  EXPECT_TRUE(files_.FolderExists(Path("real")));
  EXPECT_TRUE(files_.DeleteFile(Path("dangling")));
  // A missing folder gives no list at all, which callers can tell from the empty list of an empty
  // folder.
  EXPECT_FALSE(files_.ListFolder(Path("real/missing")).has_value());
}

// A link in the client folder may point anywhere: what the updater does to
// attributes stays on the link.
TEST_F(PosixFiles, AttributesActOnALinkItselfNeverOnItsTarget) {
  fs::create_directory(Path("Program"));
  Write(Path("outside.ini"), "settings");
  // A read-only target exposes any call that follows the link: the attributes would then read as
  // read-only, or the mode would change.
  chmod(Path("outside.ini").c_str(), 0444);
  const std::string link = Path("Program/client.ini");
  fs::create_symlink(Path("outside.ini"), link);

  EXPECT_EQ(files_.GetAttributes(link), 0u) << "a link is never read-only";
  EXPECT_TRUE(files_.SetAttributes(link, 0));
  EXPECT_FALSE(files_.SetAttributes(link, kAttributeReadOnly)) << "a link has no permissions";
  EXPECT_EQ(Mode(Path("outside.ini")), 0444u);

  Write(Path("new.ini"), "new");
  // The forced copy clears attributes before it writes. Had either step followed the link,
  // outside.ini would have become writable or held the new text.
  EXPECT_TRUE(CopyFileForced(DefaultEnv(), Path("new.ini"), link));
  EXPECT_FALSE(fs::is_symlink(link)) << "the copy replaces the link";
  EXPECT_EQ(Read(link), "new");
  EXPECT_EQ(Read(Path("outside.ini")), "settings");
  EXPECT_EQ(Mode(Path("outside.ini")), 0444u);
}

// A false result does not mean that nothing was done. The mode goes from 0444 to 0644, while the
// failure reports just the part about the name. Setting attributes on a plain name differs: there
// a refused hidden bit stops the read-only change as well.
TEST_F(PosixFiles, ClearingReadOnlyOnAHiddenFileClearsItThoughTheNameStaysHidden) {
  Write(Path(".velmora.ini"), "s");
  chmod(Path(".velmora.ini").c_str(), 0444);
  // What the forced copy and the tree delete ask for: read-only and hidden off.
  EXPECT_FALSE(files_.SetAttributes(Path(".velmora.ini"), 0)) << "the name cannot be unhidden";
  EXPECT_EQ(Mode(Path(".velmora.ini")), 0644u);
  EXPECT_EQ(files_.GetAttributes(Path(".velmora.ini")), kAttributeHidden);
}

// Tree copies meet links: a link is copied as the link, never as what it
// points to, which may lie outside the tree or nowhere.
TEST_F(PosixFiles, CopyOfALinkIsTheLinkWithItsOwner) {
  fs::create_directory(Path("tree"));
  Write(Path("outside"), "outside");
  // The text is relative to the folder of the link. Copied one level up it resolves elsewhere,
  // which is accepted because the copy keeps the text unchanged.
  fs::create_symlink("../outside", Path("tree/relative"));
  fs::create_symlink(Path("nowhere"), Path("tree/dangling"));
  // Changes the owner of the link and not of its target, so the copy must read and set ownership
  // without following.
  ASSERT_EQ(lchown(Path("tree/relative").c_str(), kServerUser, kServerGroup), 0);
  // A plain file in the way of the second copy, so that the loop covers both a free name and a
  // replaced one.
  Write(Path("copy-dangling"), "replaced");

  for (const char* name : {"relative", "dangling"}) {
    SCOPED_TRACE(name);
    const std::string from = Path("tree/") + name;
    const std::string to = Path("copy-") + name;
    ASSERT_TRUE(files_.CopyFile(from, to, false));
    EXPECT_TRUE(fs::is_symlink(to));
    EXPECT_EQ(fs::read_symlink(to), fs::read_symlink(from));
    // The target name now holds a link that leads nowhere. Existence has to be judged on the link
    // itself, since a check that follows it would find the name free.
    EXPECT_FALSE(files_.CopyFile(from, to, true)) << "failIfExists";
  }
  // Replacing the file by a link would destroy the bytes the link stands for, so the copy is
  // refused and the contents are checked below.
  EXPECT_FALSE(files_.CopyFile(Path("tree/relative"), Path("outside"), false))
      << "a link onto the file it points to";
  struct stat info {};
  // The copied link has no target at its new place, so a stat that follows links would fail here.
  ASSERT_EQ(lstat(Path("copy-relative").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kServerUser);
  EXPECT_EQ(info.st_gid, kServerGroup);
  EXPECT_EQ(Read(Path("outside")), "outside");
}

TEST_F(PosixFiles, CopyKeepsModeAndTimesAndReplacesAReadOnlyTarget) {
  Write(Path("source"), std::string(1 << 20, 's'));
  chmod(Path("source").c_str(), 0750);
  // Access time first, then modification time. The odd 500 nanoseconds catch a copy that carries
  // whole seconds only.
  const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("source").c_str(), times, 0), 0);
  Write(Path("target"), "old");
  chmod(Path("target").c_str(), 0444);

  ASSERT_TRUE(files_.CopyFile(Path("source"), Path("target"), false));
  EXPECT_EQ(Read(Path("target")), std::string(1 << 20, 's'));
  EXPECT_EQ(Mode(Path("target")), 0750u);
  struct stat info {};
  ASSERT_EQ(stat(Path("target").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(info.st_mtim.tv_nsec, 500);
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2);
}

// A copy made by a process of another account: the child takes the account
// and makes the copy; true when the copy succeeded.
bool CopyAsAccount(uid_t user, gid_t group, const std::string& from, const std::string& to) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: groups go first and the user last, because a process that has given up
    // root may no longer change its groups. All three user ids are replaced, so the child cannot
    // switch back.
    const bool switched = setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 &&
                          setresuid(user, user, user) == 0;
    PosixFileSystem files;
    // _exit leaves without running the exit handlers or flushing the buffers inherited from the
    // test program. The exit status is the only thing told to the parent.
    _exit(switched && files.CopyFile(from, to, false) ? 0 : 1);
  }
  int status = 0;
  // A signal may interrupt the wait before the child has ended, so EINTR means waiting again.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The database folder restored by root must stay the server account's, or
// the server could no longer open its database.
TEST_F(PosixFiles, CopyKeepsTheOwnerAndGroupWhereTheProcessMaySetThem) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  struct Case {
    const char* what;
    mode_t mode;
    bool replaceExisting;
  };
  const Case cases[] = {
      {"a new copy", 0640, false},
      {"over a root-owned file", 0600, true},
      {"set-user-id and set-group-id kept with the owner", 06755, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Path("server.fdb"), "pages");
    ASSERT_EQ(chown(Path("server.fdb").c_str(), kServerUser, kServerGroup), 0);
    // Must follow chown, because Linux clears the set-user-id and set-group-id bits of an
    // executable file when its owner changes, even for root.
    ASSERT_EQ(chmod(Path("server.fdb").c_str(), c.mode), 0);
    // The old copy belongs to root, so the right owner afterwards cannot simply be left over from
    // it.
    if (c.replaceExisting) Write(Path("copy.fdb"), "old");

    ASSERT_TRUE(files_.CopyFile(Path("server.fdb"), Path("copy.fdb"), false));
    struct stat info {};
    ASSERT_EQ(stat(Path("copy.fdb").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kServerUser);
    EXPECT_EQ(info.st_gid, kServerGroup);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    // Frees the name, so that a row without replaceExisting really makes a new file.
    unlink(Path("copy.fdb").c_str());
  }
}

// What the updater reads back from its own records: only entries of its
// own user that no other user may change, never a link.
TEST_F(PosixFiles, OwnedByCallerOnlyForTheCallersOwnClosedEntries) {
  ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
  struct Case {
    const char* what;
    bool folder;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool owned;
  };
  const Case cases[] = {
      {"own file", false, 0, 0, 0644, true},
      {"own folder", true, 0, 0, 0755, true},
      {"own file its own group may write", false, 0, 0, 0664, true},
      {"another user's file", false, kServerUser, 0, 0644, false},
      {"a file others may write", false, 0, 0, 0646, false},
      {"a folder others may write", true, 0, 0, 0777, false},
      {"a file another group may write", false, 0, kServerGroup, 0664, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string entry = Path(c.folder ? "folder" : "file");
    if (c.folder) {
      ASSERT_EQ(mkdir(entry.c_str(), 0700), 0);
    } else {
      Write(entry, "record");
    }
    ASSERT_EQ(chown(entry.c_str(), c.owner, c.group), 0);
    // Sets the exact mode after creation, since the umask may have taken away the write bits a row
    // is about.
    ASSERT_EQ(chmod(entry.c_str(), c.mode), 0);
    EXPECT_EQ(files_.OwnedByCaller(entry), c.owned);
    if (c.folder) {
      rmdir(entry.c_str());
    } else {
      unlink(entry.c_str());
    }
  }
  Write(Path("target"), "record");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  // The target is the caller's own file, so it is the link as such that is refused.
  EXPECT_FALSE(files_.OwnedByCaller(Path("link"))) << "a link of the caller's own";
  EXPECT_FALSE(files_.OwnedByCaller(Path("missing")));
}

TEST_F(PosixFiles, ACopyOwnedByAnotherAccountNeverKeepsSetUserOrGroupId) {
  Write(Path("tool"), "program");
  ASSERT_EQ(chmod(Path("tool").c_str(), 06755), 0);
  // The child cannot give its copy to root, so the copy belongs to the child's account. Keeping
  // 06755 would let the program run with that account's rights, so the mode drops to 0755.
  ASSERT_TRUE(CopyAsAccount(kNobodyUser, kNobodyGroup, Path("tool"), Path("copy")));
  struct stat info {};
  ASSERT_EQ(stat(Path("copy").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kNobodyUser);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// From a memory file system to the disk, where the kernel will not copy
// between the two in one call and the copy goes by sendfile instead: the
// bytes are told a step at a time there too.
TEST_F(PosixFiles, ACopyBetweenFileSystemsTellsItsBytesAStepAtATime) {
  std::error_code missing;
  // The error code overload answers false for a missing folder instead of throwing.
  if (!fs::is_directory("/dev/shm", missing)) GTEST_SKIP() << "no /dev/shm here";
  const testsupport::TempFolder memory("updater-copy-", "/dev/shm");
  constexpr std::uint64_t kStep = FileSystem::kCopyProgressStep;
  // Three whole steps and 100 bytes more, so the last count falls short of a full step.
  std::string bytes(3 * kStep + 100, '\0');
  // The product is shifted before the cast, so index 127 gives 16637 >> 7 = 129. The varying bytes
  // make a piece that is lost or slightly shifted show up in the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 >> 7);
  memory.Write("large", bytes);
  const Handle from = files_.OpenFolder(memory.Utf8());
  const Handle to = files_.OpenFolder(root_);
  ASSERT_NE(from, kNoHandle);
  ASSERT_NE(to, kNoHandle);
  std::vector<std::uint64_t> told;
  const bool copied = files_.CopyFileIn(from, "large", to, "large",
                                        [&](std::uint64_t count) { told.push_back(count); });
  // Closed before the result is asserted, because a failed assertion leaves the test at once.
  files_.CloseFolder(from);
  files_.CloseFolder(to);
  ASSERT_TRUE(copied);
  ASSERT_GE(told.size(), 3u);
  for (std::size_t i = 0; i + 1 < told.size(); ++i) {
    // The counts are running totals, not the size of each piece. Each is at least one step past
    // the one before; the last is left out of the loop because it may come sooner.
    EXPECT_GE(told[i], (i == 0 ? 0 : told[i - 1]) + kStep) << "count " << i;
  }
  EXPECT_EQ(told.back(), bytes.size());
  // Compared as a bool, so that a failure does not print both large contents.
  EXPECT_TRUE(Read(Path("large")) == bytes) << "the copy differs";
}

TEST_F(PosixFiles, CopyRefusesWhatIsNoPlainFileAndAFileOntoItself) {
  Write(Path("file"), "keep");
  // Opening a pipe normally blocks until the other end is opened too, and no one opens it here. A
  // missing check would show as a test that never ends.
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  fs::create_directory(Path("folder"));
  EXPECT_FALSE(files_.CopyFile(Path("pipe"), Path("copy"), false)) << "a pipe, without hanging";
  EXPECT_FALSE(files_.CopyFile(Path("folder"), Path("copy"), false));
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("folder"), false)) << "onto a folder";
  // Emptying the target before reading the source would lose the file, so the contents are checked
  // next.
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("file"), false));
  EXPECT_EQ(Read(Path("file")), "keep");
  EXPECT_FALSE(files_.FileExists(Path("copy")));
  EXPECT_EQ(files_.OpenExclusive(Path("pipe")), kNoHandle) << "without hanging";
}

TEST_F(PosixFiles, WholeFileOperationsOnAPipeFailWithoutHanging) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  std::string bytes = "unchanged";
  EXPECT_FALSE(files_.ReadFile(Path("pipe"), bytes));
  // A failed read leaves the caller's string as it was, so a default placed there beforehand
  // survives.
  EXPECT_EQ(bytes, "unchanged");
  EXPECT_FALSE(files_.WriteFile(Path("pipe"), "x"));
  EXPECT_FALSE(files_.AppendFile(Path("pipe"), "x"));
  EXPECT_FALSE(files_.ReadFile(root_, bytes)) << "a folder";
}

TEST_F(PosixFiles, CopyIntoAMissingFolderFailsCleanly) {
  Write(Path("file"), "x");
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("missing/file"), false));
  // The copy does not make the parent folder; callers have to create it first.
  EXPECT_FALSE(files_.FolderExists(Path("missing")));
}

TEST_F(PosixFiles, ExclusiveOpenIsRefusedToASecondUpdater) {
  Write(Path("base.fdb"), "pages");
  // Another updater in this process stands for another updater process: it
  // holds the same lock.
  const int other = open(Path("base.fdb").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // A flock lock belongs to the open file and not to the process, so a second open in this same
  // process conflicts as one from another process would.
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(files_.OpenExclusive(Path("base.fdb")), kNoHandle);
  // Closing the only descriptor of that open file releases its lock, so the next attempt succeeds.
  close(other);
  const Handle handle = files_.OpenExclusive(Path("base.fdb"));
  EXPECT_NE(handle, kNoHandle);
  files_.CloseFile(handle);
}

TEST_F(PosixFiles, MoveNeverReplacesAnExistingFolder) {
  fs::create_directory(Path("a"));
  fs::create_directory(Path("b"));
  // Both folders are empty, the case in which a plain rename would quietly replace the second one.
  EXPECT_FALSE(files_.MoveFile(Path("a"), Path("b")));
  EXPECT_TRUE(files_.FolderExists(Path("a")));
}

TEST_F(PosixFiles, FreeSpaceIsTheVolumesStatistics) {
  DiskSpace space;
  ASSERT_TRUE(files_.GetDiskFreeSpace(root_, space));
  struct statvfs info {};
  ASSERT_EQ(statvfs(root_.c_str(), &info), 0);
  // Block counts are in units of f_frsize. Widening first keeps the product in 64 bits.
  EXPECT_EQ(space.totalBytes, static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize);
  // Free space moves while other programs write; allow some slack.
  const auto near = [](std::uint64_t a, std::uint64_t b) {
    // Subtracts the smaller from the larger, since an unsigned difference would wrap around. The
    // slack is 64 MiB.
    return (a > b ? a - b : b - a) < (1u << 20) * 64;
  };
  EXPECT_TRUE(near(space.totalFreeBytes, static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize));
  // f_bavail leaves out the blocks reserved for root, which f_bfree includes, so the two figures
  // may differ.
  EXPECT_TRUE(near(space.availableToCaller, static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize));
  EXPECT_FALSE(files_.GetDiskFreeSpace("", space));
}

TEST_F(PosixFiles, CreateFolderTreeAcceptsRelativePathsAndTrailingSeparators) {
  const std::string before = fs::current_path().string();
  // The current folder belongs to the whole process, so it is put back before the result is
  // checked by full path.
  fs::current_path(root_);
  EXPECT_TRUE(files_.CreateFolderTree("x/y z/"));
  fs::current_path(before);
  EXPECT_TRUE(fs::is_directory(Path("x/y z")));
}

}  // namespace
}  // namespace updater::platform
