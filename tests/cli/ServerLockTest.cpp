// The per-server lock of the service commands and the runs, on real lock
// files, held by a real second process.

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "core/Errors.h"
#include "platform/Env.h"
#include "tests/support/TempFolder.h"
#include "update/ServerLock.h"

namespace updater {
namespace {

// The machine's own platform with the updater's folder in a fresh folder.
class UpdaterFolderHere : public platform::Folders {
 public:
  explicit UpdaterFolderHere(std::string folder) : folder_(std::move(folder)) {}
  std::string ExecutableFolder() override { return folder_; }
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
      const ServerLock lock(env_, service);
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
      const ServerLock lock(env_, service);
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
  platform::Env env_{real_.services, real_.registry, real_.processes, real_.files, real_.clock,
                     real_.libraries, real_.resources, folders_};
};

TEST_F(ServerLockTest, AnotherUpdatersHoldRefusesTheSameServerNamingItsLockOnly) {
  int release = -1;
  const pid_t holder = HolderOf("FirebirdVelmora", release);
  ASSERT_GT(holder, 0);

  const std::string refusal = Refusal("FirebirdVelmora");
  EXPECT_NE(refusal.find("\"FirebirdVelmora\""), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(folder_.In("FirebirdVelmora.service.lock")), std::string::npos) << refusal;
  EXPECT_EQ(Refusal("FirebirdOther"), "") << "another server is free";
  EXPECT_EQ(Refusal(""), "") << "a machine without a server holds nothing";

  close(release);
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_EQ(Refusal("FirebirdVelmora"), "") << "free once its holder has ended";
}

// Something else in the lock file's place is no other updater at work:
// waiting would not help, and the operator is told why it cannot be opened.
TEST_F(ServerLockTest, ALockFileThatCannotBeOpenedIsNamedWithItsReason) {
  const std::string lockPath = folder_.In("FirebirdVelmora.service.lock");
  std::filesystem::create_directory(lockPath);

  const std::string refusal = Refusal("FirebirdVelmora");
  EXPECT_NE(refusal.find("\"" + lockPath + "\" службы FireBird-сервера \"FirebirdVelmora\""),
            std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("\rПричина: "), std::string::npos) << refusal;
  EXPECT_EQ(refusal.find("другая программа обновления"), std::string::npos) << refusal;
}

}  // namespace
}  // namespace updater
