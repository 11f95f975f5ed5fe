// Library loading from safe places only, the own resources, and the
// folders and regional formats Windows reports.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/Text.h"
#include "platform/Env.h"
#include "scriptexec/ScriptExecApi.h"
#include "sys/uQpxRout.h"
#include "tests/win32/WindowsTestSupport.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

using TestLibraryMark = int (*)();

// Moves into a folder for the span of a test and back.
class CurrentFolder {
 public:
  explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~CurrentFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(LibrariesTest, LoadsFromTheProgramsFolderAndFindsTheExport) {
  platform::DynamicLibraries& libraries = platform::DefaultEnv().libraries;
  const platform::Handle library = libraries.Load("updater_test_library.dll");
  ASSERT_NE(library, platform::kNoHandle) << libraries.LastError();
  const auto mark = reinterpret_cast<TestLibraryMark>(libraries.Symbol(library, "TestLibraryMark"));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark(), 4242);
  EXPECT_EQ(libraries.Symbol(library, "NoSuchExport"), nullptr);
  libraries.Unload(library);
}

// The executor's entry points use stdcall, which 32-bit mingw would export
// as "Connect@8" and so on; the runner looks up the plain names.
TEST(LibrariesTest, TheScriptExecutorExportsItsEntryPointsUnderTheirPlainNames) {
  platform::DynamicLibraries& libraries = platform::DefaultEnv().libraries;
  const platform::Handle library = libraries.Load(scriptexec::kLibraryFileName);
  ASSERT_NE(library, platform::kNoHandle) << libraries.LastError();
  for (const char* name :
       {scriptexec::kConnectExport, scriptexec::kExecScriptTextExport, scriptexec::kExecScriptFileExport}) {
    EXPECT_NE(libraries.Symbol(library, name), nullptr) << name;
  }
  libraries.Unload(library);
}

TEST(LibrariesTest, NeverLoadsALibraryPlantedInTheCurrentFolder) {
  win32test::TemporaryFolder planted("updater-planted");
  fs::copy_file(win32test::TestProgramFolder() / L"updater_test_library.dll",
                planted.Path() / L"planted_library.dll");
  CurrentFolder inside(planted.Path());

  // The ordinary search would take it: the test is about the search order.
  const HMODULE ordinary = LoadLibraryA("planted_library.dll");
  ASSERT_NE(ordinary, nullptr);
  FreeLibrary(ordinary);

  platform::DynamicLibraries& libraries = platform::DefaultEnv().libraries;
  EXPECT_EQ(libraries.Load("planted_library.dll"), platform::kNoHandle);
  EXPECT_FALSE(libraries.LastError().empty());

  // Named by its full path, the same file is the caller's explicit choice.
  const platform::Handle chosen = libraries.Load(
      win32test::PathUtf8(planted.Path() / L"planted_library.dll"));
  ASSERT_NE(chosen, platform::kNoHandle) << libraries.LastError();
  EXPECT_NE(libraries.Symbol(chosen, "TestLibraryMark"), nullptr);
  libraries.Unload(chosen);
}

TEST(ResourcesTest, FindsTheOwnResourceByteForByte) {
  platform::Resources& resources = platform::DefaultEnv().resources;
  const auto script = resources.Find("TEXT", "SCRIPT");
  ASSERT_TRUE(script.has_value());
  EXPECT_EQ(*script, Utf8ToWindows1251("Сценарий обновления\r\nSELECT 1 FROM RDB$DATABASE;\r\n"));
  EXPECT_FALSE(resources.Find("TEXT", "MISSING").has_value());
  EXPECT_FALSE(resources.Find("EXEFILE", "SCRIPT").has_value());
}

TEST(FoldersTest, ExecutableFolderIsTheFolderOfThisProgram) {
  EXPECT_EQ(win32test::Utf8Path(platform::DefaultEnv().folders.ExecutableFolder()),
            win32test::TestProgramFolder());
}

TEST(FoldersTest, WindowsFolderFitsItsBufferAndEndsWithABackslash) {
  platform::Folders& folders = platform::DefaultEnv().folders;
  std::string folder;
  const std::size_t length = folders.GetWindowsDirectory(folder, 256);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(folder.size(), length);
  EXPECT_EQ(GetWindowsFolder(platform::DefaultEnv()), folder + "\\");
  // A buffer too small for the folder is a failure, not a cut folder.
  std::string cut;
  EXPECT_EQ(folders.GetWindowsDirectory(cut, 3), 0u);
}

// Every copy of the updater finds the same lock folder, outside its own.
TEST(FoldersTest, TheMachinesLockFolderIsInTheCommonApplicationData) {
  const std::string folder = platform::DefaultEnv().folders.MachineLockFolder();
  const std::size_t cut = folder.rfind('\\');
  ASSERT_NE(cut, std::string::npos) << folder;
  EXPECT_EQ(folder.substr(cut + 1), "Velmora Locks");
  EXPECT_TRUE(std::filesystem::is_directory(win32test::Utf8Path(folder.substr(0, cut)))) << folder;
  EXPECT_NE(folder.rfind(platform::DefaultEnv().folders.ExecutableFolder(), 0), 0u) << folder;
}

TEST(DrivesTest, TheSystemDriveIsFixed) {
  platform::FileSystem& files = platform::DefaultEnv().files;
  std::string windows;
  ASSERT_GT(platform::DefaultEnv().folders.GetWindowsDirectory(windows, 256), 0u);
  const std::string root = files.VolumeRoot(windows);
  EXPECT_EQ(root, windows.substr(0, 3));
  EXPECT_EQ(files.GetDriveType(root), platform::kDriveFixed);
  EXPECT_EQ(files.VolumeRoot("\\\\server\\share\\folder\\file.txt"), "\\\\server\\share\\");
}

TEST(ClockTest, RegionalFormatsFollowTheUsersLocale) {
  platform::Clock& clock = platform::DefaultEnv().clock;
  const platform::LocalTime time{2026, 1, 2, 3, 4, 5, 0};
  const std::string date = clock.FormatShortDate(time);
  const std::string longTime = clock.FormatLongTime(time);
  if (PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) == LANG_RUSSIAN) {
    EXPECT_EQ(date, "02.01.2026");
    // Windows writes "H:mm:ss", newer locale data "HH:mm:ss".
    EXPECT_TRUE(longTime == "3:04:05" || longTime == "03:04:05") << longTime;
  } else {
    EXPECT_NE(date.find("2026"), std::string::npos) << date;
    EXPECT_NE(longTime.find("04:05"), std::string::npos) << longTime;
  }
  // The monotonic clock moves on while the program sleeps. Its tick may be
  // coarse (Wine's is), so this waits for the move, with a bound, instead of
  // expecting a figure.
  const std::uint64_t before = clock.MonotonicMs();
  std::uint64_t now = before;
  for (int round = 0; round < 100 && now == before; ++round) {
    clock.Sleep(20);
    now = clock.MonotonicMs();
    ASSERT_GE(now, before) << "the monotonic clock went back";
  }
  EXPECT_GT(now, before);
}

}  // namespace
}  // namespace updater
