// The updater's write-through and its backup check over powercut-fs, a FUSE
// file system, to which the kernel sends no syncfs: a tree that
// PosixFileSystem::FlushFolderTree wrote through survives a power cut
// whole, links not followed, and a backup whose copy the disk garbled fails
// its check, though the cache still gives the good bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Errors.h"
#include "platform/Env.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/powercut/FileCalls.h"
#include "tests/powercut/MountedPowerCutFs.h"
#include "tests/support/TempFolder.h"
#include "update/BackupCheck.h"
#include "update/FolderTrees.h"

namespace powercut::testing {
namespace {

namespace fs = std::filesystem;
using updater::platform::FileSystem;

std::string Pattern(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 251);
  return bytes;
}

// The file's bytes as the updater's platform reads them.
std::string ReadThrough(const std::string& path, FileSystem::ReadFrom from) {
  std::string bytes;
  EXPECT_TRUE(updater::platform::DefaultEnv().files.ReadFileChunks(path, from, [&](std::string_view chunk) {
    bytes.append(chunk);
    return true;
  })) << path;
  return bytes;
}

class UpdaterOnPowerCutFs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = WhyNoMount()) GTEST_SKIP() << *why;
    fs::create_directory(backing_);
    fs::create_directory(at_);
    mount_.emplace(backing_, at_);
  }
  void TearDown() override {
    if (mount_) {
      EXPECT_EQ(mount_->Unmount(), 0) << "powercut-fs's exit status";
    }
  }
  // Cuts the power and unmounts: the backing folder then holds what a disk
  // would after the cut.
  void CutAndUnmount() {
    ASSERT_EQ(mount_->Command("cut"), 0);
    ASSERT_EQ(mount_->Unmount(), 0);
    mount_.reset();
  }

  // A tree of files of several sizes, with blanks and Cyrillic in the names.
  void LayOut(const fs::path& top) {
    for (const auto& [name, bytes] : tree_) {
      fs::create_directories((top / name).parent_path());
      Put(top / name, bytes);
    }
  }

  const updater::testsupport::TempFolder root_{"powercut-updater-test-"};
  const fs::path backing_ = root_.Path() / "backing";
  const fs::path at_ = root_.Path() / "mount";
  std::optional<MountedPowerCutFs> mount_;
  const std::pair<std::string, std::string> tree_[4] = {
      {"Program/Velmora.exe", Pattern(70000, 1)},
      {"Program/Модуль 1/data part.bin", Pattern(5000, 2)},
      {"Program/Модуль 1/empty", ""},
      {"DB_Data/Velmora.fdb", Pattern((1 << 20) + 7, 3)},
  };
};

TEST_F(UpdaterOnPowerCutFs, ATreeFlushedFileByFileSurvivesACutWithoutFollowingLinks) {
  LayOut(at_ / "Old");
  fs::create_directory(at_ / "Old" / "Program" / "empty folder");
  fs::create_directory(at_ / "outside");
  Put(at_ / "outside" / "secret", "not the tree's");
  fs::create_symlink(at_ / "outside", at_ / "Old" / "Program" / "folder link");
  fs::create_symlink(at_ / "outside" / "secret", at_ / "Old" / "file link");
  // The control: one syncfs of a second tree, the way the whole file
  // system is written through on a disk, makes nothing of it durable here.
  LayOut(at_ / "Control");
  const int control = Call(open((at_ / "Control").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "open");
  EXPECT_EQ(syncfs(control), 0);
  close(control);
  EXPECT_EQ(mount_->StatusNumber("flushes"), 0u);

  updater::platform::PosixFileSystem files;
  ASSERT_TRUE(files.FlushFolderTree((at_ / "Old").string()));
  // Each file and each folder on its own: Old, Program, Модуль 1, empty
  // folder, DB_Data, and the top folder, which holds Old's entry.
  EXPECT_EQ(mount_->StatusNumber("file-flushes"), 4u);
  EXPECT_EQ(mount_->StatusNumber("folder-flushes"), 6u);
  EXPECT_EQ(mount_->StatusNumber("filesystem-flushes"), 0u);
  CutAndUnmount();

  for (const auto& [name, bytes] : tree_) {
    EXPECT_TRUE(Get(backing_ / "Old" / name) == bytes) << name;
  }
  EXPECT_TRUE(fs::is_directory(backing_ / "Old" / "Program" / "empty folder"));
  EXPECT_EQ(fs::read_symlink(backing_ / "Old" / "Program" / "folder link"), at_ / "outside");
  EXPECT_EQ(fs::read_symlink(backing_ / "Old" / "file link"), at_ / "outside" / "secret");
  EXPECT_FALSE(fs::exists(backing_ / "outside" / "secret")) << "flushed through a link";
  EXPECT_FALSE(fs::exists(backing_ / "Control" / "DB_Data" / "Velmora.fdb"))
      << "syncfs reached the file system";
}

TEST_F(UpdaterOnPowerCutFs, AVerifiedBackupSurvivesACut) {
  const fs::path source = root_.Path() / "source";
  LayOut(source);
  updater::platform::Env& env = updater::platform::DefaultEnv();
  updater::CopyFolderTree(env, source.string(), (at_ / "Old").string());
  updater::VerifyFolderCopy(env, source.string(), (at_ / "Old").string());
  CutAndUnmount();
  for (const auto& [name, bytes] : tree_) {
    EXPECT_TRUE(Get(backing_ / "Old" / name) == bytes) << name;
  }
}

TEST_F(UpdaterOnPowerCutFs, ABackupWhoseCopyTheDiskGarbledFailsItsCheck) {
  const fs::path source = root_.Path() / "source";
  LayOut(source);
  const std::string original = (source / "DB_Data" / "Velmora.fdb").string();
  const std::string copy = (at_ / "Old" / "DB_Data" / "Velmora.fdb").string();
  const std::string& good = tree_[3].second;
  updater::platform::Env& env = updater::platform::DefaultEnv();
  updater::CopyFolderTree(env, source.string(), (at_ / "Old").string());
  ASSERT_EQ(mount_->Command("garble /Old/DB_Data/Velmora.fdb"), 0);
  ASSERT_TRUE(env.files.FlushFolderTree((at_ / "Old").string()));
  ASSERT_EQ(mount_->StatusNumber("garbled"), 1u) << "the copy went to the disk garbled";
  // What the check read before, through the cache: the copy is its
  // original's byte for byte there, and the garbled byte passes unseen.
  EXPECT_TRUE(ReadThrough(copy, FileSystem::ReadFrom::Cache) == good) << "the cache gave the garbled byte";

  try {
    updater::VerifyFolderCopy(env, source.string(), (at_ / "Old").string());
    ADD_FAILURE() << "the check passed a garbled copy";
  } catch (const updater::GeneralError& error) {
    EXPECT_EQ(error.Message(), "Резервная копия файла " + original +
                                   " не совпадает с оригиналом! Резервная копия непригодна.");
  }
  const std::string disk = ReadThrough(copy, FileSystem::ReadFrom::Disk);
  ASSERT_EQ(disk.size(), good.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < good.size(); ++i) differing += disk[i] != good[i];
  EXPECT_EQ(differing, 1u) << "what the disk holds";
  for (const auto& [name, bytes] : tree_) {
    EXPECT_TRUE(Get(source / name) == bytes) << "the source changed: " << name;
  }
}

}  // namespace
}  // namespace powercut::testing
