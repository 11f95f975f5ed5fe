// The Firebird server environment on a real Windows registry and service
// control manager: detection from keys written by reg.exe, and the stop and
// start of a service of ours registered under the own service's name, with
// a left-over "connection process" of the classic server beside it.
//
// These tests share the machine's Firebird keys and service name, so ctest
// runs them one at a time (a resource lock in the list file).

#include <gtest/gtest.h>

#include <vector>

#include "core/Errors.h"
#include "platform/Env.h"
#include "server/uFbService.h"
#include "tests/win32/TestServiceInstall.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using win32test::PathUtf8;

constexpr const char* kOwnServiceKey = "SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer";
constexpr const char* kInstallerKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 для ПО ГК \"Норвик\"";
constexpr const char* kStandardServerKey =
    "SYSTEM\\CurrentControlSet\\Services\\FirebirdServerDefaultInstance";
constexpr const char* kDamagedService =
    "Сервис FireBird поврежден или не адаптирован для ПО ГК \"Норвик\". Обновление прервано.";

// Starts with none of the keys and leaves none behind.
class FirebirdRegistryTest : public ::testing::Test {
 protected:
  FirebirdRegistryTest() : folder_("updater-firebird") { RemoveKeys(); }
  ~FirebirdRegistryTest() override { RemoveKeys(); }

  static void RemoveKeys() {
    win32test::RegDeleteKey(kOwnServiceKey);
    win32test::RegDeleteKey(kInstallerKey);
    win32test::RegDeleteKey(kStandardServerKey);
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, win32test::Wide(kInstallerKey).c_str(), view, 0);
    }
  }

  // As an installer of the view's bitness writes its key.
  static void AddKeyInView(const std::string& key, REGSAM view) {
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, win32test::Wide(key).c_str(), 0, nullptr, 0,
                              KEY_WRITE | view, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(created);
  }

  // A server folder that exists, with its bin folder.
  std::string ServerRoot() {
    fs::create_directories(folder_.Path() / L"FB" / L"bin");
    return PathUtf8(folder_.Path() / L"FB") + "\\";
  }

  platform::Env& env() { return platform::DefaultEnv(); }

  win32test::TemporaryFolder folder_;
};

TEST_F(FirebirdRegistryTest, OwnServiceKeyGivesKindExecutableRootAndPort) {
  const std::string root = ServerRoot();
  win32test::RegAddText(kOwnServiceKey, "ImagePath", root + "bin\\FB_INET_SRVVLMR.EXE -p 3052 -i");
  // The installer's key is there too; the own service decides first.
  win32test::RegAddKey(kInstallerKey);

  TFBServParams params;
  DetectFirebirdServer(env(), params);
  EXPECT_EQ(params.ServerKind, "CLASSIC");
  EXPECT_EQ(params.ExeName, "FB_INET_SRVVLMR.EXE");
  EXPECT_EQ(params.ServiceName, "NorvikFireXBirdServer");
  EXPECT_EQ(params.RootPath, root);
  EXPECT_EQ(params.ConnectionPrefix, "localhost/3052:");
}

TEST_F(FirebirdRegistryTest, OwnServiceKeyThatCannotBeUsedIsRefused) {
  const std::string root = ServerRoot();
  struct Case {
    std::string commandLine;
    std::string message;
  };
  const std::vector<Case> cases = {
      {root + "BIN\\fbsrvvlmr.exe", kDamagedService},
      {PathUtf8(folder_.Path() / L"missing") + "\\bin\\fbsrvvlmr.exe", kDamagedService},
      {root + "bin\\fbserver.exe", "Тип сервера FB определить не удалось."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    win32test::RegAddText(kOwnServiceKey, "ImagePath", c.commandLine);
    TFBServParams params;
    try {
      DetectFirebirdServer(env(), params);
      ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

TEST_F(FirebirdRegistryTest, InstallerKeyLeadsToTheStandardServerAndItsGuardian) {
  win32test::RegAddText(kInstallerKey, "DisplayName", "Firebird 2.0");
  win32test::RegAddText(kStandardServerKey, "ImagePath",
                        "C:\\Program Files\\Firebird\\Firebird_2_0\\bin\\fbserver.exe -s -p   3055");

  TFBServParams params;
  DetectFirebirdServer(env(), params);
  EXPECT_EQ(params.ServerKind, "SUPER");
  EXPECT_EQ(params.ExeName, "FBSERVER.EXE");
  EXPECT_EQ(params.ServiceName, "FirebirdGuardianDefaultInstance");
  EXPECT_EQ(params.RootPath, "C:\\Program Files\\Firebird\\Firebird_2_0\\");
  EXPECT_EQ(params.ConnectionPrefix, "localhost/3055:");
}

TEST_F(FirebirdRegistryTest, InstallerKeyWithoutAStandardServerOrNoKeyAtAllFindsNothing) {
  TFBServParams params;
  DetectFirebirdServer(env(), params);
  EXPECT_EQ(params.ServerKind, "");
  EXPECT_EQ(params.ServiceName, "");

  win32test::RegAddKey(kInstallerKey);
  DetectFirebirdServer(env(), params);
  EXPECT_EQ(params.ServerKind, "");
  EXPECT_EQ(params.ServiceName, "");
}

// 32-bit installers write their keys under SOFTWARE into the 32-bit view,
// 64-bit ones into the 64-bit view: a program of either bitness finds both.
TEST_F(FirebirdRegistryTest, InstallerKeyIsFoundInEitherRegistryView) {
  win32test::RegAddText(kStandardServerKey, "ImagePath", "C:\\Firebird_2_0\\bin\\fbserver.exe");
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    SCOPED_TRACE(view == KEY_WOW64_32KEY ? "32-bit view" : "64-bit view");
    AddKeyInView(kInstallerKey, view);
    TFBServParams params;
    DetectFirebirdServer(env(), params);
    EXPECT_EQ(params.ServerKind, "SUPER");
    EXPECT_EQ(params.ServiceName, "FirebirdGuardianDefaultInstance");
    EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, win32test::Wide(kInstallerKey).c_str(), view, 0),
              ERROR_SUCCESS);
  }
}

// The machine's clock, except that the long pause after a stop is only
// recorded: the service waits themselves are real.
class SkippedPauseClock : public platform::Clock {
 public:
  explicit SkippedPauseClock(platform::Clock& real) : real_(real) {}
  platform::LocalTime Now() override { return real_.Now(); }
  std::string FormatShortDate(const platform::LocalTime& t) override { return real_.FormatShortDate(t); }
  std::string FormatLongTime(const platform::LocalTime& t) override { return real_.FormatLongTime(t); }
  void Sleep(std::uint32_t milliseconds) override {
    if (milliseconds == kPauseAfterStopMs) {
      ++pauses;
      return;
    }
    real_.Sleep(milliseconds);
  }
  std::uint64_t MonotonicMs() override { return real_.MonotonicMs(); }

  int pauses = 0;

 private:
  platform::Clock& real_;
};

TEST_F(FirebirdRegistryTest, OwnServiceIsStartedAndStoppedWithItsLeftOverProcesses) {
  const std::string root = ServerRoot();
  const fs::path server = win32test::Utf8Path(root) / L"bin" / L"fb_inet_srvvlmr.exe";
  win32test::InstalledTestService service("NorvikFireXBirdServer", server, "-p 3052");
  // A connection process of the classic server that outlives the service.
  win32test::ChildProcess connection("\"" + PathUtf8(server) + "\" --plain");

  platform::Env& real = platform::DefaultEnv();
  SkippedPauseClock clock(real.clock);
  platform::Env env{real.services, real.registry,  real.processes, real.files,
                    clock,         real.libraries, real.resources, real.folders};

  TFBServParams params;
  DetectFirebirdServer(env, params);
  ASSERT_EQ(params.ServerKind, "CLASSIC");
  ASSERT_EQ(params.ExeName, "FB_INET_SRVVLMR.EXE");

  // The start stops first: the stopped service passes, the left-over
  // process is ended, then the service runs.
  StartFirebirdService(env, params, false);
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
  EXPECT_TRUE(connection.WaitForEnd(10000));
  EXPECT_EQ(clock.pauses, 1);

  std::vector<std::string> shown;
  StopFirebirdService(env, params, true, [&](const std::string& text) { shown.push_back(text); });
  EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
  EXPECT_EQ(clock.pauses, 2);
  EXPECT_EQ(shown, std::vector<std::string>{"Служба FireBird остановлена."});
}

}  // namespace
}  // namespace updater
