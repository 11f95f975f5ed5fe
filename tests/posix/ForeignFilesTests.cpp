// A root run among files another local user may plant: in a sticky folder
// open to all (as /var/tmp), the user "nobody" puts a link or a file of
// their own at the name of the log, the report, the journal or the lock, or
// holds the lock file open. The updater follows no link, fills no file of
// another user, and tells the operator whose file stood in the way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "core/Errors.h"
#include "platform/Env.h"
#include "platform/posix/PosixFileSystem.h"
#include "tests/posix/PosixTestSupport.h"
#include "update/InstallationLock.h"

namespace updater::platform {
namespace {

namespace fs = std::filesystem;

struct Account {
  uid_t user = 0;
  gid_t group = 0;
};

Account Nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return {};
  return {entry->pw_uid, entry->pw_gid};
}

// Runs action in a child process that is the other user; its result is
// the child's exit status (0 for true).
bool AsOtherUser(const Account& account, const std::function<bool()>& action) {
  const pid_t child = fork();
  if (child == 0) {
    const bool switched = setgroups(0, nullptr) == 0 &&
                          setresgid(account.group, account.group, account.group) == 0 &&
                          setresuid(account.user, account.user, account.user) == 0;
    _exit(switched && action() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The other user holds an exclusive flock on a file of theirs until the
// object ends, as `flock -x` would.
class OtherUsersLock {
 public:
  OtherUsersLock(const Account& account, const std::string& path) {
    int ready[2];
    int stop[2];
    if (pipe(ready) != 0 || pipe(stop) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(stop[1]);
      const bool switched = setgroups(0, nullptr) == 0 &&
                            setresgid(account.group, account.group, account.group) == 0 &&
                            setresuid(account.user, account.user, account.user) == 0;
      const int fd = switched ? open(path.c_str(), O_RDONLY | O_CREAT, 0644) : -1;
      const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      (void)!write(ready[1], &held, 1);
      char end = 0;
      (void)!read(stop[0], &end, 1);
      _exit(0);
    }
    close(ready[1]);
    close(stop[0]);
    stop_ = stop[1];
    char held = 'n';
    held_ = read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~OtherUsersLock() {
    if (stop_ >= 0) close(stop_);
    int status = 0;
    if (child_ > 0) {
      while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  OtherUsersLock(const OtherUsersLock&) = delete;
  OtherUsersLock& operator=(const OtherUsersLock&) = delete;
  bool held() const { return held_; }

 private:
  pid_t child_ = -1;
  int stop_ = -1;
  bool held_ = false;
};

std::string Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct stat Entry(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

class ForeignFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(geteuid(), 0u) << "the tests run as root";
    nobody_ = Nobody();
    ASSERT_NE(nobody_.user, 0u) << "the account nobody";
    root_ = posix::MakeTemporaryFolder("updater-foreign-files");
    // Where other users may create names but not remove root's.
    shared_ = root_ + "/shared";
    ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
    // Root's own file elsewhere, which a planted link points at.
    ASSERT_EQ(mkdir((root_ + "/private").c_str(), 0700), 0);
    target_ = root_ + "/private/passwd";
    std::ofstream(target_, std::ios::binary) << "root's own";
    ASSERT_EQ(chmod(target_.c_str(), 0644), 0);
  }
  void TearDown() override { posix::RemoveTree(root_); }

  std::string Shared(const std::string& name) const { return shared_ + "/" + name; }

  // The names the updater writes in such a folder, and what it does there.
  struct Operation {
    const char* what;
    std::function<bool(PosixFileSystem&, const std::string&)> call;
  };
  static std::vector<Operation> Operations() {
    return {
        {"the log started",
         [](PosixFileSystem& files, const std::string& path) { return files.WriteFile(path, ""); }},
        {"the log appended to", [](PosixFileSystem& files,
                                   const std::string& path) { return files.AppendFile(path, "line\r\n"); }},
        {"the report written",
         [](PosixFileSystem& files, const std::string& path) { return files.WriteFile(path, "{}"); }},
        {"the journal started", [](PosixFileSystem& files,
                                   const std::string& path) { return files.WriteFile(path, "started\n"); }},
        {"the lock taken",
         [](PosixFileSystem& files, const std::string& path) {
           const Handle lock = files.LockFile(path);
           files.CloseFile(lock);
           return lock != kNoHandle;
         }},
    };
  }

  Account nobody_;
  std::string root_;
  std::string shared_;
  std::string target_;
  PosixFileSystem files_;
};

TEST_F(ForeignFiles, ALinkAnotherUserPlantedIsNeverFollowed) {
  for (const auto& operation : Operations()) {
    SCOPED_TRACE(operation.what);
    const std::string name = Shared("Velmora.lock");
    ASSERT_TRUE(AsOtherUser(nobody_, [&] { return symlink(target_.c_str(), name.c_str()) == 0; }));

    EXPECT_FALSE(operation.call(files_, name));
    const SystemError error = files_.LastError();
    EXPECT_EQ(error.kind, ErrorKind::AccessDenied) << error.text;
    EXPECT_NE(error.text.find("link made by user nobody"), std::string::npos) << error.text;
    EXPECT_EQ(Read(target_), "root's own");
    EXPECT_EQ(Entry(target_).st_mode & 07777, 0644u);
    ASSERT_EQ(unlink(name.c_str()), 0);
  }
}

TEST_F(ForeignFiles, AFileAnotherUserOwnsIsRefusedAndKept) {
  for (const auto& operation : Operations()) {
    SCOPED_TRACE(operation.what);
    const std::string name = Shared("update.log");
    ASSERT_TRUE(AsOtherUser(nobody_, [&] {
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
      return fd >= 0 && write(fd, "planted", 7) == 7 && fchmod(fd, 0666) == 0 && close(fd) == 0;
    }));

    EXPECT_FALSE(operation.call(files_, name));
    const SystemError error = files_.LastError();
    EXPECT_EQ(error.kind, ErrorKind::AccessDenied) << error.text;
    EXPECT_NE(error.text.find("belongs to user nobody"), std::string::npos) << error.text;
    EXPECT_EQ(Read(name), "planted");
    EXPECT_EQ(Entry(name).st_uid, nobody_.user);
    EXPECT_EQ(Entry(name).st_mode & 07777, 0666u);
    ASSERT_EQ(unlink(name.c_str()), 0);
  }
}

// Root's own file that other users may change is no record to go on with:
// what it holds may be theirs.
TEST_F(ForeignFiles, AFileOfRootsThatOthersMayChangeIsRefused) {
  for (const auto& operation : Operations()) {
    SCOPED_TRACE(operation.what);
    const std::string name = Shared("report.json");
    std::ofstream(name, std::ios::binary) << "kept";
    ASSERT_EQ(chmod(name.c_str(), 0666), 0);

    EXPECT_FALSE(operation.call(files_, name));
    const SystemError error = files_.LastError();
    EXPECT_EQ(error.kind, ErrorKind::AccessDenied) << error.text;
    EXPECT_NE(error.text.find("other than root"), std::string::npos) << error.text;
    EXPECT_EQ(Read(name), "kept");
    ASSERT_EQ(unlink(name.c_str()), 0);
  }
}

// A refusal is told only for the call it ended: the next failure of the
// system is told in the system's own words.
TEST_F(ForeignFiles, ARefusalIsNotToldForALaterFailure) {
  const std::string name = Shared("update.log");
  ASSERT_TRUE(AsOtherUser(nobody_, [&] { return symlink(target_.c_str(), name.c_str()) == 0; }));
  ASSERT_FALSE(files_.WriteFile(name, "x"));
  ASSERT_FALSE(files_.AppendFile(Shared("missing.log"), "x"));
  EXPECT_EQ(files_.LastError().kind, ErrorKind::NotFound);
}

TEST_F(ForeignFiles, NewFilesAreNeverWritableByOthersWhateverTheMask) {
  const mode_t mask = umask(0);
  const bool written = files_.WriteFile(Shared("update.log"), "") &&
                       files_.WriteFile(Shared("files.exe"), "program");
  const Handle lock = files_.LockFile(Shared("Velmora.lock"));
  umask(mask);
  ASSERT_TRUE(written);
  ASSERT_NE(lock, kNoHandle);
  files_.CloseFile(lock);
  EXPECT_EQ(Entry(Shared("update.log")).st_mode & 07777, 0644u);
  EXPECT_EQ(Entry(Shared("files.exe")).st_mode & 07777, 0755u);
  EXPECT_EQ(Entry(Shared("Velmora.lock")).st_mode & 07777, 0600u);
  // Root's own files are written again as before.
  EXPECT_TRUE(files_.WriteFile(Shared("update.log"), "again"));
  EXPECT_TRUE(files_.AppendFile(Shared("update.log"), "+"));
  EXPECT_EQ(Read(Shared("update.log")), "again+");
}

// flock needs no more than reading: a lock file others can open is one
// they can hold against every updater.
TEST_F(ForeignFiles, TheLockFileIsClosedToOtherUsers) {
  const std::string lockPath = Shared("Velmora.lock");
  const Handle lock = files_.LockFile(lockPath);
  ASSERT_NE(lock, kNoHandle);
  files_.CloseFile(lock);
  EXPECT_FALSE(AsOtherUser(nobody_, [&] { return open(lockPath.c_str(), O_RDONLY) >= 0; }));

  // One an older updater left open to all is closed on the next lock.
  ASSERT_EQ(chmod(lockPath.c_str(), 0644), 0);
  const Handle again = files_.LockFile(lockPath);
  ASSERT_NE(again, kNoHandle);
  files_.CloseFile(again);
  EXPECT_EQ(Entry(lockPath).st_mode & 07777, 0600u);
  EXPECT_FALSE(AsOtherUser(nobody_, [&] { return open(lockPath.c_str(), O_RDONLY) >= 0; }));
}

// The measured way to block every updater, --online included: another user
// makes the lock file and holds it. The operator learns whose file it is,
// not that another updater works.
TEST_F(ForeignFiles, ALockFileAnotherUserHoldsIsRefusedNamingThem) {
  const std::string program = Shared("Velmora");
  ASSERT_EQ(mkdir(program.c_str(), 0755), 0);
  Env& env = DefaultEnv();
  const std::string lockPath = InstallationLockPath(env, program);
  const OtherUsersLock held(nobody_, lockPath);
  ASSERT_TRUE(held.held());

  EXPECT_EQ(files_.LockFile(lockPath), kNoHandle);
  EXPECT_NE(files_.LastError().text.find("nobody"), std::string::npos);
  try {
    const InstallationLock lock(env, program);
    ADD_FAILURE() << "locked another user's file";
  } catch (const GeneralError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("Файл блокировки \"" + lockPath + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("belongs to user nobody"), std::string::npos) << message;
    EXPECT_EQ(message.find("уже работает другая программа обновления"), std::string::npos) << message;
  }
  EXPECT_EQ(Entry(lockPath).st_uid, nobody_.user);
  EXPECT_EQ(Entry(lockPath).st_mode & 07777, 0644u);
}

}  // namespace
}  // namespace updater::platform
