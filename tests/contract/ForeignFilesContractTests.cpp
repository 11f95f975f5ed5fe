// The names the updater writes and locks may be planted by other users:
// a link there is never followed, and a file of another user is neither
// filled nor locked. Each refusal says access denied, and the target or
// the planted file stays as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "core/Path.h"
#include "tests/contract/ContractTarget.h"
#include "tests/support/Utf8Paths.h"

namespace updater::contract {
namespace {

// One way of using a file by name: what labels it in a failure's trace, and call tells whether the
// use succeeded.
struct Use {
  const char* what;
  std::function<bool(platform::FileSystem&, const std::string&)> call;
};

// Brings three calls with different results to one shape, so both refusal tests run the same
// checks over each.
const Use kUses[] = {
    {"write",
     [](platform::FileSystem& files, const std::string& path) { return files.WriteFile(path, "new"); }},
    {"append",
     [](platform::FileSystem& files, const std::string& path) { return files.AppendFile(path, "+"); }},
    {"lock",
     [](platform::FileSystem& files, const std::string& path) {
       const platform::Handle lock = files.LockFile(path);
       // Closed before the result is judged, so a lock wrongly granted is not left held. After a
       // refusal this call runs before the test reads LastError, and must leave that error as it
       // was.
       files.CloseFile(lock);
       return lock != platform::kNoHandle;
     }},
};

std::string Content(platform::Env& env, const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(env.files.ReadFile(path, bytes)) << path;
  return bytes;
}

TEST_P(FilesContract, ALinkAtTheNameIsNeverFollowed) {
  const std::string folder = target().TemporaryFolder();
  const std::string protectedFile = JoinPath(folder, "system.ini");
  const std::string link = JoinPath(folder, "update.log");
  ASSERT_TRUE(env().files.WriteFile(protectedFile, "kept"));
  std::error_code error;
  // The overload with an error code does not throw. Systems may reserve making links for certain
  // users, as Windows does, and then the test is skipped.
  std::filesystem::create_symlink(testsupport::Utf8Path(protectedFile), testsupport::Utf8Path(link), error);
  if (error) GTEST_SKIP() << "this system makes no links: " << error.message();
  for (const Use& use : kUses) {
    SCOPED_TRACE(use.what);
    EXPECT_FALSE(use.call(env().files, link));
    EXPECT_EQ(env().files.LastError().kind, platform::ErrorKind::AccessDenied);
    // Checked after each use: a write that followed the link would leave "new" here, an append
    // "kept+".
    EXPECT_EQ(Content(env(), protectedFile), "kept");
  }
}

TEST_P(FilesContract, AFileOfAnotherUserIsNeitherFilledNorLocked) {
  const std::string file = JoinPath(target().TemporaryFolder(), "Velmora.lock");
  // Written while the file is still the caller's own, then handed over.
  ASSERT_TRUE(env().files.WriteFile(file, "theirs"));
  if (!target().GiveToOtherUser(file)) GTEST_SKIP() << "no file can be given to another user here";
  for (const Use& use : kUses) {
    SCOPED_TRACE(use.what);
    EXPECT_FALSE(use.call(env().files, file));
    const platform::SystemError refusal = env().files.LastError();
    EXPECT_EQ(refusal.kind, platform::ErrorKind::AccessDenied);
    // The wording is part of the contract: a reworded message has to keep this phrase.
    EXPECT_NE(refusal.text.find("belongs to user"), std::string::npos) << refusal.text;
    EXPECT_EQ(Content(env(), file), "theirs");
  }
}

TEST_P(FilesContract, TheCallersOwnFilesAreWrittenAndLockedAgain) {
  const std::string file = JoinPath(target().TemporaryFolder(), "Velmora.lock");
  // The first round creates the lock file, the second finds it there and must still get the lock,
  // which also needs CloseFile to have released it.
  for (int round = 0; round < 2; ++round) {
    const platform::Handle lock = env().files.LockFile(file);
    ASSERT_NE(lock, platform::kNoHandle) << "round " << round;
    env().files.CloseFile(lock);
  }
  const std::string log = JoinPath(target().TemporaryFolder(), "update.log");
  ASSERT_TRUE(env().files.WriteFile(log, "first"));
  // The second write meets an existing file of the caller's own, which the check for foreign files
  // must let through.
  ASSERT_TRUE(env().files.WriteFile(log, "second"));
  ASSERT_TRUE(env().files.AppendFile(log, "+"));
  EXPECT_EQ(Content(env(), log), "second+");
}

}  // namespace
}  // namespace updater::contract
