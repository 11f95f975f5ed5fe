// What programs need of the mount besides cuts: locks, other users, the
// space, open files without names, the mount's own names, a second mount
// over what a cut left, writes that are durable by their open flags, and
// syncfs through the preloaded forwarder.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/powercut/FileCalls.h"
#include "tests/powercut/MountedPowerCutFs.h"
#include "tests/support/TempFolder.h"

namespace powercut::testing {
namespace {

namespace fs = std::filesystem;

// A temporary backing folder and mount point, with the mount.
class ServingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so the test body is not run, but TearDown still is, with
    // mount_ empty.
    if (const auto why = WhyNoMount()) GTEST_SKIP() << *why;
    fs::create_directory(backing_);
    fs::create_directory(at_);
    // Written straight to the backing folder before the mount exists, so "old" is durable from the
    // start and is what a cut falls back to.
    Put(backing_ / "a", "old");
    // Set outright so that the umask has no say: OtherUsersGetWhatTheModesAllow needs read but no
    // write permission for others.
    fs::permissions(backing_ / "a", fs::perms(0644));
    mount_.emplace(backing_, at_);
  }
  void TearDown() override {
    // Empty after a skip, and after a test that has unmounted and reset it to read the backing
    // folder.
    if (mount_) {
      EXPECT_EQ(mount_->Unmount(), 0) << "powercut-fs's exit status";
    }
  }

  // Runs body in a child process; its exit code.
  static int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit runs no destructors or exit handlers, so the child leaves the parent's mount and
    // temporary folder alone.
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which no body returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The order matters: both paths are built from root_, and mount_, declared last, is destroyed
  // first, while the folders still exist.
  const updater::testsupport::TempFolder root_{"powercut-test-"};
  const fs::path backing_ = root_.Path() / "backing";
  const fs::path at_ = root_.Path() / "mount";
  std::optional<MountedPowerCutFs> mount_;
};

TEST_F(ServingTest, ExclusiveFileLocksExcludeEachOther) {
  // flock locks belong to the open file description, so two separate opens conflict even within
  // one process; a dup of the first would share its lock.
  const int first = Call(open((at_ / "a").c_str(), O_RDONLY | O_CLOEXEC), "open");
  const int second = Call(open((at_ / "a").c_str(), O_RDONLY | O_CLOEXEC), "open");
  EXPECT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(flock(second, LOCK_EX | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  close(second);
  close(first);
}

TEST_F(ServingTest, RecordLocksExcludeOtherProcesses) {
  const int fd = Call(open((at_ / "a").c_str(), O_RDWR | O_CLOEXEC), "open");
  // Zeroed l_start and l_len with SEEK_SET cover the file from its first byte to its end, however
  // far it grows.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &whole), 0);
  // Record locks belong to the process, so a second request from this one would succeed; a forked
  // child does not inherit them.
  EXPECT_EQ(InChild([&] {
              const int other = open((at_ / "a").c_str(), O_RDWR | O_CLOEXEC);
              struct flock wanted = whole;
              return other >= 0 && fcntl(other, F_SETLK, &wanted) == -1 &&
                             (errno == EAGAIN || errno == EACCES)
                         ? 0
                         : 1;
            }),
            0);
  close(fd);
}

TEST_F(ServingTest, OtherUsersGetWhatTheModesAllow) {
  // As the Firebird server, which runs as its own user, opens a database.
  EXPECT_EQ(InChild([&] {
              // The group goes first, since after setuid the process may no longer change it. Exit
              // code 2 tells a failed switch from a wrong answer to the opens.
              if (setgid(65534) != 0 || setuid(65534) != 0) return 2;
              const int reading = open((at_ / "a").c_str(), O_RDONLY | O_CLOEXEC);
              const int writing = open((at_ / "a").c_str(), O_WRONLY | O_CLOEXEC);
              // errno is that of the write open, the later of the two calls.
              return reading >= 0 && writing == -1 && errno == EACCES ? 0 : 1;
            }),
            0);
}

TEST_F(ServingTest, SpaceIsTheBackingFolders) {
  struct statvfs mounted {
  }, backing{};
  ASSERT_EQ(statvfs(at_.c_str(), &mounted), 0);
  ASSERT_EQ(statvfs(backing_.c_str(), &backing), 0);
  // Only the block size and the total are compared; the free counts can change between the two
  // calls.
  EXPECT_EQ(mounted.f_bsize, backing.f_bsize);
  EXPECT_EQ(mounted.f_blocks, backing.f_blocks);
}

TEST_F(ServingTest, AnOpenFileKeepsItsDataWithoutAName) {
  const int fd = Call(open((at_ / "a").c_str(), O_RDWR | O_CLOEXEC), "open");
  fs::remove(at_ / "a");
  ASSERT_EQ(pwrite(fd, "n", 1, 0), 1);
  EXPECT_EQ(fsync(fd), 0);
  char bytes[3] = {};
  // "old" with its first byte overwritten by "n" reads back as "nld".
  EXPECT_EQ(pread(fd, bytes, sizeof bytes, 0), 3);
  EXPECT_EQ(std::string(bytes, 3), "nld");
  close(fd);
  EXPECT_FALSE(fs::exists(at_ / "a"));
}

TEST_F(ServingTest, TheControlFileIsNeitherListedNorRemoved) {
  for (const auto& entry : fs::directory_iterator(at_)) {
    EXPECT_EQ(entry.path().filename(), "a");
  }
  EXPECT_EQ(unlink(mount_->Control().c_str()), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(mkdir((at_ / ".powercut-orphans").c_str(), 0700), -1);
  // An unknown command's error comes back as Command's result.
  EXPECT_EQ(mount_->Command("cut sideways"), EINVAL);
}

TEST_F(ServingTest, ASecondMountServesWhatTheCutLeft) {
  Put(at_ / "a", "new");
  Put(at_ / "b", "new");
  ASSERT_EQ(mount_->Command("cut"), 0);
  ASSERT_EQ(mount_->Unmount(), 0);
  mount_.emplace(backing_, at_);
  // Neither Put was followed by a flush, so the cut drops both the new contents of a and the name
  // b.
  EXPECT_EQ(Get(at_ / "a"), "old");
  EXPECT_FALSE(fs::exists(at_ / "b"));
  EXPECT_EQ(mount_->StatusNumber("flushes"), 0u);
}

TEST_F(ServingTest, WritesOfAFileOpenedForSynchronousWritesAreFlushes) {
  // Firebird opens a database with forced writes so (O_DSYNC): the kernel
  // follows each write with a flush of the file.
  const int fd = Call(open((at_ / "a").c_str(), O_WRONLY | O_DSYNC | O_CLOEXEC), "open");
  ASSERT_EQ(pwrite(fd, "new", 3, 0), 3);
  close(fd);
  // One pwrite makes exactly one flush; the close adds none.
  EXPECT_EQ(mount_->StatusNumber("file-flushes"), 1u);
  ASSERT_EQ(mount_->Command("cut"), 0);
  ASSERT_EQ(mount_->Unmount(), 0);
  // Leaves TearDown nothing to unmount a second time.
  mount_.reset();
  EXPECT_EQ(Get(backing_ / "a"), "new");
}

TEST_F(ServingTest, SyncfsThroughTheForwarderIsTheSyncCommand) {
  // coreutils' sync --file-system calls syncfs(2).
  Put(at_ / "b", "new");
  const std::string control = mount_->Control().string();
  EXPECT_EQ(InChild([&] {
              // Set in the child only; the preload takes effect at the exec below, not in this
              // process.
              setenv("LD_PRELOAD", POWERCUT_SYNCFS_LIBRARY, 1);
              setenv("POWERCUT_CONTROL", control.c_str(), 1);
              execlp("sync", "sync", "--file-system", at_.c_str(), static_cast<char*>(nullptr));
              // Reached only if the exec fails.
              return 127;
            }),
            0);
  EXPECT_EQ(mount_->StatusNumber("filesystem-flushes"), 1u);
  ASSERT_EQ(mount_->Command("cut"), 0);
  ASSERT_EQ(mount_->Unmount(), 0);
  mount_.reset();
  // Neither b nor its folder was flushed on its own, so its name and contents both come from the
  // one sync.
  EXPECT_EQ(Get(backing_ / "b"), "new");
}

}  // namespace
}  // namespace powercut::testing
