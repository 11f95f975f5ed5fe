// Process termination by name and the debug privilege, on real processes
// and the own token.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/Env.h"
#include "sys/uQpxRout.h"
#include "tests/win32/TestServiceInstall.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using win32test::ChildProcess;

// Runs copies of the test service as plain programs under a file name of
// the test's choosing.
class TerminationTest : public ::testing::Test {
 protected:
  TerminationTest() : folder_("updater-terminate") {}

  // Calling it twice with one name gives two processes of the same program file. The returned
  // object owns its process and ends it when destroyed.
  std::unique_ptr<ChildProcess> Start(const std::wstring& fileName) {
    const fs::path program = folder_.Path() / fileName;
    // Copied only the first time, because Windows refuses to overwrite a program file that is
    // running.
    if (!fs::exists(program)) fs::copy_file(win32test::TestServiceProgram(), program);
    return std::make_unique<ChildProcess>("\"" + win32test::PathUtf8(program) + "\" --plain");
  }

  platform::Env& env() { return platform::DefaultEnv(); }

  // Outlives the ChildProcess objects local to a test body, so the copies have ended before the
  // folder goes.
  win32test::TemporaryFolder folder_;
};

TEST_F(TerminationTest, EndsEveryProcessOfTheNameInAnyLetterCase) {
  // The process id in the names keeps this test from ending processes of another run on the same
  // machine.
  const std::string unique = std::to_string(GetCurrentProcessId());
  const std::wstring fileName = L"fb_inet_srv" + std::wstring(unique.begin(), unique.end()) + L".exe";
  auto first = Start(fileName);
  auto second = Start(fileName);
  auto bystander = Start(L"bystander" + std::wstring(unique.begin(), unique.end()) + L".exe");

  // Two processes match and 1 is expected, so the result signals success and is not a count.
  EXPECT_EQ(TerminateProcessesByName(env(), "FB_INET_SRV" + unique + ".EXE"), 1);
  EXPECT_TRUE(first->WaitForEnd(10000));
  EXPECT_TRUE(second->WaitForEnd(10000));
  EXPECT_EQ(first->ExitCode(), 0u);
  // A wait of 0 merely asks whether it has ended; the bystander must still be running, and its
  // destructor ends it afterwards.
  EXPECT_FALSE(bystander->WaitForEnd(0));
}

TEST_F(TerminationTest, NoMatchingProcessGivesMinusOne) {
  EXPECT_EQ(
      TerminateProcessesByName(env(), "NO_SUCH_SERVER_" + std::to_string(GetCurrentProcessId()) + ".EXE"),
      -1);
}

TEST(SnapshotTest, ListsTheOwnProcessByItsFileName) {
  const auto snapshot = platform::DefaultEnv().processes.Snapshot();
  ASSERT_TRUE(snapshot.has_value());
  bool found = false;
  for (const auto& entry : *snapshot) {
    if (entry.processId == GetCurrentProcessId()) {
      found = true;
      EXPECT_EQ(entry.executable, "updater_win32_tests.exe");
    }
  }
  // Without this check a snapshot that lacks the own process would pass, as the comparison in the
  // loop would never run.
  EXPECT_TRUE(found);
}

// Whether the own token has the debug privilege enabled right now.
bool DebugPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  LUID debug{};
  // Privileges are identified in a token by a LUID, which has to be looked up by name on the
  // running system.
  LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &debug);
  DWORD size = 0;
  // This call is expected to fail; it is made for the needed buffer size, which it leaves in size.
  GetTokenInformation(token, TokenPrivileges, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  // Stays false when the token does not hold the privilege at all, so absent and disabled read the
  // same.
  bool enabled = false;
  if (GetTokenInformation(token, TokenPrivileges, buffer.data(), size, &size)) {
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const LUID& id = privileges->Privileges[i].Luid;
      if (id.LowPart == debug.LowPart && id.HighPart == debug.HighPart) {
        enabled = (privileges->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED) != 0;
      }
    }
  }
  CloseHandle(token);
  return enabled;
}

TEST(DebugPrivilegeTest, IsEnabledAndDisabledInTheOwnToken) {
  platform::Env& env = platform::DefaultEnv();
  // Adjusting a token can only switch on a privilege it already holds, so the test needs an
  // account that has this one, usually an elevated administrator.
  ASSERT_TRUE(SetDebugPrivilege(env, true));
  EXPECT_TRUE(DebugPrivilegeEnabled());
  ASSERT_TRUE(SetDebugPrivilege(env, false));
  EXPECT_FALSE(DebugPrivilegeEnabled());
}

}  // namespace
}  // namespace updater
