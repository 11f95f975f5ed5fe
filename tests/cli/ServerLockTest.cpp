// The per-server lock of the service commands and the runs, on real lock
// files, held by a real second process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/Env.h"
#include "tests/support/TempFolder.h"
#include "update/ServerLock.h"

namespace updater {
namespace {

// The machine's own platform with the updater's folder and the machine's
// lock folder in a fresh folder.
class UpdaterFolderHere : public platform::Folders {
 public:
  explicit UpdaterFolderHere(std::string folder) : folder_(std::move(folder)) {}
  std::string ExecutableFolder() override { return folder_; }
  std::string MachineLockFolder() override { return folder_ + "/locks"; }
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t size) override {
    return platform::DefaultEnv().folders.GetWindowsDirectory(folder, size);
  }
  std::string CurrentFolder() override { return platform::DefaultEnv().folders.CurrentFolder(); }

 private:
  std::string folder_;
};

class ServerLockTest : public ::testing::Test {
 protected:
  std::string Refusal(const std::string& service) {
    try {
      const ServerLock lock(env_, service, "запускает службу");
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return std::string();
  }

  // Another updater holding the service's lock until its pipe is closed.
  pid_t HolderOf(const std::string& service, int& release) {
    int ready[2];
    int hold[2];
    if (pipe(ready) != 0 || pipe(hold) != 0) return -1;
    const pid_t holder = fork();
    if (holder == 0) {
      close(ready[0]);
      close(hold[1]);
      const ServerLock lock(env_, service, "работает с установкой /opt/QPX/Velmora");
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      while (read(hold[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char byte = 0;
    if (read(ready[0], &byte, 1) != 1) return -1;
    close(ready[0]);
    release = hold[1];
    return holder;
  }

  testsupport::TempFolder folder_{"velmora-server-lock"};
  UpdaterFolderHere folders_{folder_.Utf8()};
  platform::Env& real_ = platform::DefaultEnv();
  platform::Env env_{real_.services, real_.registry,  real_.processes, real_.files,
                     real_.clock,    real_.libraries, real_.resources, folders_};
};

TEST_F(ServerLockTest, AnotherUpdatersHoldRefusesTheSameServerNamingItsLockOnly) {
  int release = -1;
  const pid_t holder = HolderOf("FirebirdVelmora", release);
  ASSERT_GT(holder, 0);

  const std::string refusal = Refusal("FirebirdVelmora");
  EXPECT_NE(refusal.find("\"FirebirdVelmora\""), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(folder_.In("locks/FirebirdVelmora.service.lock")), std::string::npos) << refusal;
  // The holder: which copy of the updater, at what work.
  EXPECT_NE(refusal.find("\rСлужбу держит: программа обновления " + folder_.Utf8() +
                         ", работает с установкой /opt/QPX/Velmora"),
            std::string::npos)
      << refusal;
  EXPECT_EQ(Refusal("FirebirdOther"), "") << "another server is free";
  EXPECT_EQ(Refusal(""), "") << "a machine without a server holds nothing";

  close(release);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(Refusal("FirebirdVelmora"), "") << "free once its holder has ended";
  // The next holder's name replaced the one that ended.
  std::ifstream holderName(folder_.In("locks/FirebirdVelmora.service.lock.holder"));
  std::string text((std::istreambuf_iterator<char>(holderName)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "программа обновления " + folder_.Utf8() + ", запускает службу");
}

// Two copies of the updater in two folders meet at the machine's lock.
TEST_F(ServerLockTest, AnotherCopyOfTheUpdaterMeetsTheSameLock) {
  int release = -1;
  const pid_t holder = HolderOf("FirebirdVelmora", release);
  ASSERT_GT(holder, 0);
  testsupport::TempFolder otherCopy{"velmora-other-updater"};
  // The same machine lock folder, another updater's folder.
  struct SameLocks : UpdaterFolderHere {
    SameLocks(std::string updater, std::string locks)
        : UpdaterFolderHere(std::move(updater)), locks_(std::move(locks)) {}
    std::string MachineLockFolder() override { return locks_; }
    std::string locks_;
  } folders{otherCopy.Utf8(), folder_.In("locks")};
  platform::Env other{real_.services, real_.registry,  real_.processes, real_.files,
                      real_.clock,    real_.libraries, real_.resources, folders};
  try {
    const ServerLock lock(other, "FirebirdVelmora", "работает с установкой /opt/QPX/Corvessa");
    ADD_FAILURE() << "the second copy took the lock";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("программа обновления " + folder_.Utf8() +
                                   ", работает с установкой /opt/QPX/Velmora"),
              std::string::npos)
        << error.Message();
  }
  close(release);
  int status = 0;
  waitpid(holder, &status, 0);
}

// Something else in the lock file's place is no other updater at work:
// waiting would not help, and the operator is told why it cannot be opened.
TEST_F(ServerLockTest, ALockFileThatCannotBeOpenedIsNamedWithItsReason) {
  const std::string lockPath = folder_.In("locks/FirebirdVelmora.service.lock");
  std::filesystem::create_directories(lockPath);

  const std::string refusal = Refusal("FirebirdVelmora");
  EXPECT_NE(refusal.find("\"" + lockPath + "\" службы FireBird-сервера \"FirebirdVelmora\""),
            std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("\rПричина: "), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("другая программа обновления"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace updater
