// A failed file call's message carries the system's reason on a line of its
// own, one case per kind, on real files: a full disk (a tiny tmpfs), a
// folder the system refuses to change even to root (immutable), a missing
// folder, a file another process holds open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Env.h"
#include "tests/posix/PosixTestSupport.h"
#include "tests/support/MessageOf.h"
#include "update/FolderTrees.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using testsupport::MessageOf;

// Another process that holds the file open until the test ends.
class HoldingProcess {
 public:
  explicit HoldingProcess(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(path.c_str(), O_RDONLY);
      const char opened = fd >= 0 ? '1' : '0';
      if (write(ready[1], &opened, 1) != 1) _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char opened = '0';
    holding_ = pid_ > 0 && read(ready[0], &opened, 1) == 1 && opened == '1';
    close(ready[0]);
  }
  ~HoldingProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

class FailureReason : public ::testing::Test {
 protected:
  void SetUp() override { root_ = posix::MakeTemporaryFolder("updater-failure-reason"); }
  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
    if (!immutable_.empty()) Run("chattr -i '" + immutable_ + "'");
    posix::RemoveTree(root_);
  }

  static bool Run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }

  std::string In(const std::string& name) const { return (root_ / name).string(); }

  void WriteFile(const std::string& path, std::size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    platform::DefaultEnv().files.WriteFile(path, std::string(size, 'x'));
  }

  fs::path root_;
  std::string mounted_;
  std::string immutable_;
  platform::Env& env_ = platform::DefaultEnv();
};

TEST_F(FailureReason, AFullDiskSaysNoSpace) {
  const std::string full = In("full");
  fs::create_directory(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  mounted_ = full;
  WriteFile(In("source/big.bin"), 1 << 20);
  const std::string message = MessageOf([&] { CopyFolderTree(env_, In("source"), full + "/copy"); });
  EXPECT_EQ(message, "Невозможно скопировать файл " + In("source/big.bin") + " в " + full +
                         "/copy/big.bin!\r" +
                         "Причина: недостаточно места на диске (No space left on device)");
}

TEST_F(FailureReason, AnImmutableFolderSaysAccessDenied) {
  const std::string locked = In("locked");
  fs::create_directory(locked);
  if (!Run("chattr +i '" + locked + "'")) GTEST_SKIP() << "no immutable folders on this file system";
  immutable_ = locked;
  const std::string message = MessageOf([&] { CreateFolder(env_, locked + "/new"); });
  EXPECT_EQ(message, "Невозможно создать папку " + locked + "/new!\r" +
                         "Причина: отказано в доступе (Operation not permitted)");
}

TEST_F(FailureReason, AMissingFolderSaysNotFound) {
  const std::string message = MessageOf([&] { CreateFolder(env_, In("missing/new")); });
  EXPECT_EQ(message, "Невозможно создать папку " + In("missing/new") + "!\r" +
                         "Причина: файл или папка не найдены (No such file or directory)");
}

// Linux lets anyone delete an open file; the updater refuses, as Windows
// does, and says so as Windows would say it.
TEST_F(FailureReason, AFileAnotherProcessHoldsSaysHeld) {
  const std::string held = In("tree/held.txt");
  WriteFile(held, 10);
  HoldingProcess holder(held);
  ASSERT_TRUE(holder.holding());
  const std::string message = MessageOf([&] { DeleteFolderTree(env_, In("tree")); });
  EXPECT_EQ(message, "Невозможно удалить файл " + held + "!\r" +
                         "Причина: файл занят другой программой (Device or resource busy)");
}

}  // namespace
}  // namespace updater
