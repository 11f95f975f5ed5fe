// Sharing rules beyond the contract: a running program holds its own file,
// and the updater's own descriptors never count against it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixProcesses.h"
#include "tests/posix/PosixTestSupport.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

class PosixSharing : public ::testing::Test {
 protected:
  void SetUp() override { root_ = posix::MakeTemporaryFolder("updater-posix-sharing"); }
  void TearDown() override { posix::RemoveTree(root_); }

  std::string root_;
  PosixFileSystem files_;
  PosixProcesses processes_;
};

TEST_F(PosixSharing, ARunningProgramHoldsItsFileAndItsFolder) {
  const std::string installation = root_ + "/Velmora";
  const std::string program = installation + "/Program/velmora";
  fs::create_directories(installation + "/Program");
  posix::InstallHelperProgram(program);
  // The program works elsewhere and holds no descriptor inside: only its
  // running image is in the folder.
  posix::HeldByHelper helper(processes_, program, "hold-cwd", root_, root_ + "/control");
  ASSERT_TRUE(helper.Ready());

  EXPECT_FALSE(files_.DeleteFile(program));
  EXPECT_FALSE(files_.MoveFile(installation, installation + "_"));
  EXPECT_EQ(files_.OpenExclusive(program), kNoHandle);

  EXPECT_EQ(helper.Stop(), 0u);
  EXPECT_TRUE(files_.MoveFile(installation, installation + "_"));
  EXPECT_TRUE(files_.DeleteFile(installation + "_/Program/velmora"));
}

// Under a snapshot the holders are matched by name first; the full path
// still decides.
TEST_F(PosixSharing, UnderASnapshotOnlyTheHeldFileItselfIsRefused) {
  fs::create_directories(root_ + "/live");
  fs::create_directories(root_ + "/backup");
  const std::string held = root_ + "/live/base.fdb";
  const std::string sameName = root_ + "/backup/base.fdb";
  std::ofstream(held) << "pages";
  std::ofstream(sameName) << "pages";
  fs::create_symlink(held, root_ + "/alias.fdb");
  posix::HeldByHelper helper(processes_, posix::ContractHelperPath(), "hold-file", held,
                             root_ + "/control");
  ASSERT_TRUE(helper.Ready());
  {
    const auto snapshot = files_.SnapshotHolders();
    EXPECT_EQ(files_.OpenExclusive(root_ + "/alias.fdb"), kNoHandle) << "through a link";
    EXPECT_FALSE(files_.DeleteFile(held));
    EXPECT_TRUE(files_.DeleteFile(sameName)) << "the same name in another folder";
  }
  EXPECT_EQ(helper.Stop(), 0u);
}

TEST_F(PosixSharing, TheUpdatersOwnDescriptorsAndWorkingFolderDoNotCount) {
  const std::string folder = root_ + "/Velmora";
  fs::create_directory(folder);
  const std::string file = folder + "/log.txt";
  std::ofstream(file) << "entry";
  const int own = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  const fs::path before = fs::current_path();
  fs::current_path(folder);

  EXPECT_TRUE(files_.MoveFile(folder, root_ + "/Renamed"));
  fs::current_path(before);
  EXPECT_TRUE(files_.DeleteFile(root_ + "/Renamed/log.txt"));
  close(own);
}

}  // namespace
}  // namespace updater::platform
