// The Linux meanings of the file notions that the contract leaves open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/posix/PosixFileSystem.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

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

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override { root_ = posix::MakeTemporaryFolder("updater-posix-files"); }
  void TearDown() override { posix::RemoveTree(root_); }

  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static mode_t Mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }

  std::string root_;
  PosixFileSystem files_;
};

TEST_F(PosixFiles, HiddenIsTheLeadingDotAndCannotBeChanged) {
  Write(Path(".profile"), "p");
  Write(Path("plain"), "p");
  chmod(Path("plain").c_str(), 0644);
  EXPECT_EQ(files_.GetAttributes(Path(".profile")), kAttributeHidden);
  EXPECT_EQ(files_.GetAttributes(Path("plain")), 0u);
  EXPECT_EQ(files_.GetAttributes(Path("plain/")), kInvalidAttributes) << "a file as a folder";

  // Asking to hide a plain name fails and changes nothing, read-only included.
  EXPECT_FALSE(files_.SetAttributes(Path("plain"), kAttributeHidden | kAttributeReadOnly));
  EXPECT_EQ(Mode(Path("plain")), 0644u);
  EXPECT_FALSE(files_.SetAttributes(Path(".profile"), kAttributeReadOnly));
  EXPECT_TRUE(files_.SetAttributes(Path(".profile"), kAttributeHidden | kAttributeReadOnly));
  EXPECT_EQ(files_.GetAttributes(Path(".profile")), kAttributeHidden | kAttributeReadOnly);
}

TEST_F(PosixFiles, AWrittenProgramNamedExeMayBeRun) {
  const mode_t mask = umask(022);
  ASSERT_TRUE(files_.WriteFile(Path("files.exe"), "program"));
  ASSERT_TRUE(files_.WriteFile(Path("Velmora.EXE"), "program"));
  ASSERT_TRUE(files_.WriteFile(Path("Velmora.chm"), "help"));
  ASSERT_TRUE(files_.WriteFile(Path(".exe"), "a hidden file without extension"));
  umask(mask);
  EXPECT_EQ(Mode(Path("files.exe")), 0755u);
  EXPECT_EQ(Mode(Path("Velmora.EXE")), 0755u);
  EXPECT_EQ(Mode(Path("Velmora.chm")), 0644u);
  EXPECT_EQ(Mode(Path(".exe")), 0644u);
}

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
  ASSERT_EQ(entries->size(), 3u);
  for (const auto& entry : *entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.isLink, entry.name != "real");
    EXPECT_EQ(entry.isFolder, entry.name == "real");
  }
  // Deleting a link removes the link, never what it points to.
  EXPECT_TRUE(files_.DeleteFile(Path("to folder")));
  EXPECT_TRUE(files_.FolderExists(Path("real")));
  EXPECT_TRUE(files_.DeleteFile(Path("dangling")));
  EXPECT_FALSE(files_.ListFolder(Path("real/missing")).has_value());
}

TEST_F(PosixFiles, CopyKeepsModeAndTimesAndReplacesAReadOnlyTarget) {
  Write(Path("source"), std::string(1 << 20, 's'));
  chmod(Path("source").c_str(), 0750);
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

TEST_F(PosixFiles, CopyRefusesWhatIsNoPlainFileAndAFileOntoItself) {
  Write(Path("file"), "keep");
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  fs::create_directory(Path("folder"));
  EXPECT_FALSE(files_.CopyFile(Path("pipe"), Path("copy"), false)) << "a pipe, without hanging";
  EXPECT_FALSE(files_.CopyFile(Path("folder"), Path("copy"), false));
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("folder"), false)) << "onto a folder";
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("file"), false));
  EXPECT_EQ(Read(Path("file")), "keep");
  EXPECT_FALSE(files_.FileExists(Path("copy")));
  EXPECT_EQ(files_.OpenExclusive(Path("pipe")), kNoHandle) << "without hanging";
}

TEST_F(PosixFiles, WholeFileOperationsOnAPipeFailWithoutHanging) {
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
  std::string bytes = "unchanged";
  EXPECT_FALSE(files_.ReadFile(Path("pipe"), bytes));
  EXPECT_EQ(bytes, "unchanged");
  EXPECT_FALSE(files_.WriteFile(Path("pipe"), "x"));
  EXPECT_FALSE(files_.AppendFile(Path("pipe"), "x"));
  EXPECT_FALSE(files_.ReadFile(root_, bytes)) << "a folder";
}

TEST_F(PosixFiles, CopyIntoAMissingFolderFailsCleanly) {
  Write(Path("file"), "x");
  EXPECT_FALSE(files_.CopyFile(Path("file"), Path("missing/file"), false));
  EXPECT_FALSE(files_.FolderExists(Path("missing")));
}

TEST_F(PosixFiles, ExclusiveOpenIsRefusedToASecondUpdater) {
  Write(Path("base.fdb"), "pages");
  // Another updater in this process stands for another updater process: it
  // holds the same lock.
  const int other = open(Path("base.fdb").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(files_.OpenExclusive(Path("base.fdb")), kNoHandle);
  close(other);
  const Handle handle = files_.OpenExclusive(Path("base.fdb"));
  EXPECT_NE(handle, kNoHandle);
  files_.CloseFile(handle);
}

TEST_F(PosixFiles, MoveNeverReplacesAnExistingFolder) {
  fs::create_directory(Path("a"));
  fs::create_directory(Path("b"));
  EXPECT_FALSE(files_.MoveFile(Path("a"), Path("b")));
  EXPECT_TRUE(files_.FolderExists(Path("a")));
}

TEST_F(PosixFiles, FreeSpaceIsTheVolumesStatistics) {
  DiskSpace space;
  ASSERT_TRUE(files_.GetDiskFreeSpace(root_, space));
  struct statvfs info {};
  ASSERT_EQ(statvfs(root_.c_str(), &info), 0);
  EXPECT_EQ(space.totalBytes, static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize);
  // Free space moves while other programs write; allow some slack.
  const auto near = [](std::uint64_t a, std::uint64_t b) {
    return (a > b ? a - b : b - a) < (1u << 20) * 64;
  };
  EXPECT_TRUE(near(space.totalFreeBytes, static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize));
  EXPECT_TRUE(
      near(space.availableToCaller, static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize));
  EXPECT_FALSE(files_.GetDiskFreeSpace("", space));
}

TEST_F(PosixFiles, CreateFolderTreeAcceptsRelativePathsAndTrailingSeparators) {
  const std::string before = fs::current_path().string();
  fs::current_path(root_);
  EXPECT_TRUE(files_.CreateFolderTree("x/y z/"));
  fs::current_path(before);
  EXPECT_TRUE(fs::is_directory(Path("x/y z")));
}

}  // namespace
}  // namespace updater::platform
