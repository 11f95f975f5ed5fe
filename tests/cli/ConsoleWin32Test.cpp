// The console front end's texts on Windows: a console shows Russian intact
// whatever its code page (an English system's 437 or 850), typed Russian
// arrives whole, and output redirected to a file or pipe keeps the code
// page's bytes, both from the console functions and from velmora-update.exe
// itself.
//
// Each test runs again in a child of its own that has a console without a
// window (CREATE_NO_WINDOW; Wine then gives it a console with no display
// either), whose screen it reads back. The child's own output goes to a
// file, which the parent shows when the child fails.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "platform/win32/WindowsApi.h"
#include "tests/support/TempFolder.h"

namespace updater::cli {
namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kChildMark = L"VELMORA_CONSOLE_TEST_CHILD";

bool InConsoleChild() { return GetEnvironmentVariableW(kChildMark, nullptr, 0) != 0; }

std::string ReadWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

HANDLE CreateOutputFile(const fs::path& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
}

// Runs a command line with the given standard handles to its end; its exit
// code.
DWORD RunWithHandles(std::wstring commandLine, DWORD flags, HANDLE input, HANDLE output, HANDLE error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                      &startup, &process)) {
    ADD_FAILURE() << "cannot start a process: " << GetLastError();
    return ~0u;
  }
  CloseHandle(process.hThread);
  DWORD code = ~0u;
  if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(process.hProcess, &code);
  else
    TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hProcess);
  return code;
}

// In the parent: this test again, in a child with a console of its own.
void RunInOwnConsole() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  testsupport::TempFolder folder("velmora-console-child");
  const fs::path log = folder.Path() / "child.txt";
  const HANDLE output = CreateOutputFile(log);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  SetEnvironmentVariableW(kChildMark, L"1");
  const DWORD code = RunWithHandles(
      std::wstring(L"\"") + self + L"\" --gtest_filter=" + std::wstring(name.begin(), name.end()),
      CREATE_NO_WINDOW, nullptr, output, output);
  SetEnvironmentVariableW(kChildMark, nullptr);
  CloseHandle(output);
  EXPECT_EQ(code, 0u) << ReadWhole(log);
}

// The child's console with the given code pages, its screen cleared and its
// standard handles pointed there; the handles as they were come back at
// the end.
class OwnConsole {
 public:
  explicit OwnConsole(UINT page) {
    SetConsoleOutputCP(page);
    SetConsoleCP(page);
    screen_ = Open(L"CONOUT$");
    keyboard_ = Open(L"CONIN$");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen_, &info);
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen_, L' ', static_cast<DWORD>(info.dwSize.X) * info.dwSize.Y,
                                COORD{0, 0}, &written);
    SetConsoleCursorPosition(screen_, COORD{0, 0});
    FlushConsoleInputBuffer(keyboard_);
  }
  ~OwnConsole() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetStdHandle(it->first, it->second);
    CloseHandle(screen_);
    CloseHandle(keyboard_);
  }

  bool Ready() const {
    DWORD mode = 0;
    return GetConsoleMode(screen_, &mode) && GetConsoleMode(keyboard_, &mode);
  }
  HANDLE screen() const { return screen_; }

  // The standard handle which becomes handle, or the console's own screen
  // or keyboard.
  void Point(DWORD which, HANDLE handle = nullptr) {
    saved_.emplace_back(which, GetStdHandle(which));
    if (handle == nullptr) handle = which == STD_INPUT_HANDLE ? keyboard_ : screen_;
    SetStdHandle(which, handle);
  }

  // Every character cell of the screen buffer, row after row.
  std::wstring Screen() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_, &info)) return L"";
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen_, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0},
                                &read);
    cells.resize(read);
    return cells;
  }

  // The keys of the text pressed on the console's keyboard.
  void Type(const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = down;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        keys.push_back(key);
      }
    }
    DWORD written = 0;
    WriteConsoleInputW(keyboard_, keys.data(), static_cast<DWORD>(keys.size()), &written);
  }

 private:
  static HANDLE Open(const wchar_t* name) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       OPEN_EXISTING, 0, nullptr);
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE keyboard_ = INVALID_HANDLE_VALUE;
  std::vector<std::pair<DWORD, HANDLE>> saved_;
};

// What velmora-update.exe writes for a program folder that does not exist
// (on standard output as a log line, on standard error as the error), with
// both streams where the caller says. No server, package or password is
// needed for it; the password variable only lets the run get that far.
DWORD RunUpdaterOnMissingFolder(const fs::path& root, HANDLE output, HANDLE error,
                                const std::wstring& folderName = L"no-such-folder") {
  SetEnvironmentVariableW(L"ISC_PASSWORD", L"not-a-password");
  const DWORD code = RunWithHandles(L"\"" + fs::absolute(fs::path(VELMORA_UPDATE)).wstring() +
                                        L"\" --yes \"" + (root / folderName).wstring() + L"\"",
                                    0, nullptr, output, error);
  SetEnvironmentVariableW(L"ISC_PASSWORD", nullptr);
  return code;
}

constexpr const wchar_t* kMissingFolder = L"Путь к обновляемой программе";

TEST(ConsoleWindows, RussianReachesAConsoleOfAnyCodePage) {
  if (!InConsoleChild()) return RunInOwnConsole();
  for (const UINT page : {437u, 850u, 866u}) {
    SCOPED_TRACE("code page " + std::to_string(page));
    OwnConsole console(page);
    ASSERT_TRUE(console.Ready()) << "no console: " << GetLastError();
    console.Point(STD_OUTPUT_HANDLE);
    console.Point(STD_ERROR_HANDLE);
    WriteToConsole(ConsoleStream::Output, "Служба FireBird запущена.\n");
    WriteToConsole(ConsoleStream::Error, "Ошибка применения скрипта!\n");
    const std::wstring screen = console.Screen();
    EXPECT_NE(screen.find(L"Служба FireBird запущена."), std::wstring::npos);
    EXPECT_NE(screen.find(L"Ошибка применения скрипта!"), std::wstring::npos);
  }
}

TEST(ConsoleWindows, TheUpdaterShowsRussianOnAnEnglishConsole) {
  if (!InConsoleChild()) return RunInOwnConsole();
  testsupport::TempFolder folder("velmora-console");
  OwnConsole console(437);
  ASSERT_TRUE(console.Ready()) << "no console: " << GetLastError();
  // A folder named outside the console's and the ANSI code page: the
  // updater reads its arguments from the wide command line.
  EXPECT_EQ(
      RunUpdaterOnMissingFolder(folder.Path(), console.screen(), console.screen(), L"нет-такой-папки-ä"),
      1u);
  const std::wstring screen = console.Screen();
  EXPECT_NE(screen.find(kMissingFolder), std::wstring::npos);
  EXPECT_NE(screen.find(L"не найден!"), std::wstring::npos);
  EXPECT_NE(screen.find(L"нет-такой-папки-ä"), std::wstring::npos);
}

// A file or a pipe gets the console's code page, as before: the programs
// that read our output there read those bytes.
TEST(ConsoleWindows, RedirectedOutputKeepsTheCodePageBytes) {
  if (!InConsoleChild()) return RunInOwnConsole();
  struct Case {
    UINT page;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2 ok\n"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2 ok\n"},
  };
  testsupport::TempFolder folder("velmora-console");
  for (const Case& c : cases) {
    SCOPED_TRACE("code page " + std::to_string(c.page));
    OwnConsole console(c.page);
    ASSERT_TRUE(console.Ready()) << "no console: " << GetLastError();
    const fs::path path = folder.Path() / ("out" + std::to_string(c.page) + ".txt");
    const HANDLE file = CreateOutputFile(path);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    console.Point(STD_OUTPUT_HANDLE, file);
    WriteToConsole(ConsoleStream::Output, "Привет ok\n");
    CloseHandle(file);
    EXPECT_EQ(ReadWhole(path), c.bytes);
    EXPECT_EQ(console.Screen().find(L"Привет"), std::wstring::npos)
        << "the console got the redirected text";
  }
}

TEST(ConsoleWindows, TheUpdatersRedirectedOutputKeepsTheCodePageBytes) {
  if (!InConsoleChild()) return RunInOwnConsole();
  testsupport::TempFolder folder("velmora-console");
  OwnConsole console(866);
  ASSERT_TRUE(console.Ready()) << "no console: " << GetLastError();
  const HANDLE output = CreateOutputFile(folder.Path() / "out.txt");
  const HANDLE error = CreateOutputFile(folder.Path() / "err.txt");
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  ASSERT_NE(error, INVALID_HANDLE_VALUE);
  EXPECT_EQ(RunUpdaterOnMissingFolder(folder.Path(), output, error), 1u);
  CloseHandle(output);
  CloseHandle(error);
  // "Путь к обновляемой программе" in code page 866.
  const std::string inPage =
      "\x8F\xE3\xE2\xEC \xAA \xAE\xA1\xAD\xAE\xA2\xAB\xEF\xA5\xAC\xAE\xA9 "
      "\xAF\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xA5";
  EXPECT_NE(ReadWhole(folder.Path() / "out.txt").find(inPage), std::string::npos)
      << ReadWhole(folder.Path() / "out.txt");
  EXPECT_NE(ReadWhole(folder.Path() / "err.txt").find(inPage), std::string::npos)
      << ReadWhole(folder.Path() / "err.txt");
  EXPECT_EQ(console.Screen().find(kMissingFolder), std::wstring::npos)
      << "the console got the redirected text";
}

// Typed Russian comes through a console of an English code page; a secret
// is not echoed.
TEST(ConsoleWindows, TypedRussianArrivesWhole) {
  if (!InConsoleChild()) return RunInOwnConsole();
  OwnConsole console(437);
  ASSERT_TRUE(console.Ready()) << "no console: " << GetLastError();
  console.Point(STD_INPUT_HANDLE);
  console.Point(STD_OUTPUT_HANDLE);
  console.Point(STD_ERROR_HANDLE);
  console.Type(L"да\r");
  EXPECT_EQ(ReadConsoleLine(), std::optional<std::string>("да"));
  console.Type(L"Пароль\r");
  EXPECT_EQ(ReadConsoleSecretLine(), std::optional<std::string>("Пароль"));
  EXPECT_EQ(console.Screen().find(L"Пароль"), std::wstring::npos) << "the secret was echoed";
}

}  // namespace
}  // namespace updater::cli
