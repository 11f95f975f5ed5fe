// A failed file call's message carries the system's reason on a line of its
// own, one case per kind, on real files: a full volume, a read-only file, a
// missing folder, a file another handle holds with no sharing. The system's
// text is in its own language, so only the kind's words are compared.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Path.h"
#include "platform/Env.h"
#include "tests/support/MessageOf.h"
#include "tests/win32/WindowsTestSupport.h"
#include "update/FolderTrees.h"

namespace updater {
namespace {

// The small, otherwise empty volume the test run provides.
constexpr const char* kSmallVolumeVariable = "VELMORA_TEST_SMALL_VOLUME";

using testsupport::MessageOf;

// The message is the fixed one, then the reason line for the kind.
void ExpectReason(const std::string& message, const std::string& fixed, const std::string& words) {
  const std::string start = fixed + "\rПричина: " + words + " (";
  EXPECT_EQ(message.substr(0, start.size()), start) << message;
  EXPECT_EQ(message.back(), ')') << message;
}

class FailureReasonTest : public ::testing::Test {
 protected:
  platform::Env& env_ = platform::DefaultEnv();
  win32test::TemporaryFolder folder_{"updater-reason"};
  std::string In(const std::string& name) { return JoinPath(folder_.Utf8(), name); }
};

TEST_F(FailureReasonTest, AFullVolumeSaysNoSpace) {
  const char* volume = std::getenv(kSmallVolumeVariable);
  if (volume == nullptr || *volume == '\0')
    GTEST_SKIP() << kSmallVolumeVariable << " names no small volume";
  const std::string target = JoinPath(volume, "reason-" + std::to_string(GetCurrentProcessId()));
  platform::DiskSpace space;
  ASSERT_TRUE(env_.files.GetDiskFreeSpace(volume, space));
  ASSERT_TRUE(env_.files.CreateFolder(In("source")));
  {
    std::ofstream big(std::filesystem::path(win32test::Wide(In("source\\big.bin"))), std::ios::binary);
    big.seekp(static_cast<std::streamoff>(space.totalFreeBytes + (1 << 20)));
    big.put('x');
  }
  const std::string message = MessageOf([&] { CopyFolderTree(env_, In("source"), target); });
  ExpectReason(message,
               "Невозможно скопировать файл " + WithTrailingSeparator(In("source")) + "big.bin в " +
                   WithTrailingSeparator(target) + "big.bin!",
               "недостаточно места на диске");
  DeleteFolderTree(env_, target);
}

TEST_F(FailureReasonTest, AReadOnlyFileSaysAccessDenied) {
  ASSERT_TRUE(env_.files.WriteFile(In("locked.txt"), "x"));
  ASSERT_TRUE(env_.files.SetAttributes(In("locked.txt"), platform::kAttributeReadOnly));
  EXPECT_FALSE(env_.files.DeleteFile(In("locked.txt")));
  EXPECT_EQ(env_.files.LastError().kind, platform::ErrorKind::AccessDenied);
  EXPECT_FALSE(env_.files.LastError().text.empty());
  env_.files.SetAttributes(In("locked.txt"), 0);
}

TEST_F(FailureReasonTest, AMissingFolderSaysNotFound) {
  const std::string folder = In("missing\\new");
  ExpectReason(MessageOf([&] { CreateFolder(env_, folder); }), "Невозможно создать папку " + folder + "!",
               "файл или папка не найдены");
}

TEST_F(FailureReasonTest, AFileHeldWithNoSharingSaysHeld) {
  const std::string held = In("tree\\held.txt");
  ASSERT_TRUE(env_.files.CreateFolder(In("tree")));
  ASSERT_TRUE(env_.files.WriteFile(held, "x"));
  const HANDLE file = CreateFileW(win32test::Wide(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ExpectReason(MessageOf([&] { DeleteFolderTree(env_, In("tree")); }),
               "Невозможно удалить файл " + held + "!", "файл занят другой программой");
  CloseHandle(file);
}

}  // namespace
}  // namespace updater
