// The Windows machine as a contract target: DefaultEnv() over real
// temporary folders, with the contract helper program (copied beside this
// test program) as the other process.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/contract/ContractTarget.h"
#include "tests/win32/WindowsTestSupport.h"

namespace updater::contract {
namespace {

namespace fs = std::filesystem;
using win32test::ChildProcess;
using win32test::PathUtf8;
using win32test::Utf8Path;

fs::path ContractHelper() { return win32test::TestProgramFolder() / L"updater_contract_helper.exe"; }

// The helper reads its arguments in the ANSI code page. A held working
// folder is given to it as the folder it starts in (and "." as argument):
// the standard library's path type would not read a Cyrillic argument in
// that code page.
class HelperHold : public HeldByOtherProcess {
 public:
  HelperHold(const std::string& mode, const std::string& what, const fs::path& control)
      : control_(control) {
    fs::create_directories(control_);
    const bool workingFolder = mode == "hold-cwd";
    child_ = std::make_unique<ChildProcess>("\"" + PathUtf8(ContractHelper()) + "\" " + mode + " \"" +
                                                (workingFolder ? "." : what) + "\" \"" +
                                                PathUtf8(control_) + "\"",
                                            workingFolder ? what : "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(control_ / L"ready")) {
      if (child_->WaitForEnd(0)) {
        child_.reset();
        throw std::runtime_error("the helper could not hold " + what);
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Release();
        throw std::runtime_error("the helper does not hold " + what);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~HelperHold() override { Release(); }

  void Release() override {
    if (!child_) return;
    std::ofstream(control_ / L"stop").put('1');
    child_->WaitForEnd(20000);
    child_.reset();
  }

 private:
  fs::path control_;
  std::unique_ptr<ChildProcess> child_;
};

class Win32ContractTarget : public ContractTarget {
 public:
  Win32ContractTarget() : root_("updater-contract") {}

  platform::Env& Env() override { return platform::DefaultEnv(); }

  std::string TemporaryFolder() override {
    const fs::path folder = root_.Path() / ("work" + std::to_string(++folders_));
    fs::create_directory(folder);
    return PathUtf8(folder);
  }

  std::unique_ptr<HeldByOtherProcess> HoldFileOpen(const std::string& file) override {
    return std::make_unique<HelperHold>("hold-file", file, NextControlFolder());
  }

  std::unique_ptr<HeldByOtherProcess> HoldWorkingFolder(const std::string& folder) override {
    return std::make_unique<HelperHold>("hold-cwd", folder, NextControlFolder());
  }

  std::string InstallExitProgram(const std::string& path, std::uint32_t exitCode) override {
    fs::copy_file(ContractHelper(), Utf8Path(path), fs::copy_options::overwrite_existing);
    return " exit " + std::to_string(exitCode);
  }

  std::string ProgramFileName(const std::string& baseName) override { return baseName + ".exe"; }

 private:
  fs::path NextControlFolder() { return root_.Path() / ("control" + std::to_string(++holders_)); }

  win32test::TemporaryFolder root_;
  int folders_ = 0;
  int holders_ = 0;
};

// What Wine does not do as Windows does; under Wine such a test is reported
// as skipped instead of run.
struct WineLimitation {
  const char* test;
  const char* reason;
};
constexpr WineLimitation kWineCannotShow[] = {
    // Wine keeps the Linux rule that a folder can be renamed while files
    // inside it are open; Windows refuses, and the win32 layer relies on
    // Windows for it.
    {"FolderRenameFailsWhileAnotherProcessHoldsSomethingInside",
     "Wine does not refuse to rename a folder that holds open files"},
    {"FolderRenameFailsUnderAHoldersSnapshot",
     "Wine does not refuse to rename a folder that holds open files"},
    {"CopyInTellsALargeFileBeforeItsEnd",
     "Wine's CopyFileExW does not call its progress routine while it copies"},
};

bool RunningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

void SkipWhatWineCannotShow() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr || !RunningUnderWine()) return;
  const std::string name = test->name();
  for (const WineLimitation& limitation : kWineCannotShow) {
    if (name.rfind(limitation.test, 0) == 0) GTEST_SKIP() << limitation.reason;
  }
}

// Called from the fixture's SetUp: a skip recorded here keeps the test body
// from running.
std::unique_ptr<ContractTarget> MakeWin32Target() {
  SkipWhatWineCannotShow();
  return std::make_unique<Win32ContractTarget>();
}

}  // namespace
}  // namespace updater::contract

UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Win32, ::updater::contract::MakeWin32Target);
