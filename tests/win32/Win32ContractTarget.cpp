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

// The helper takes its arguments in the ANSI code page, as any program
// started by the updater does; the command line itself goes over wide.
class HelperHold : public HeldByOtherProcess {
 public:
  HelperHold(const std::string& mode, const std::string& what, const fs::path& control)
      : control_(control) {
    fs::create_directories(control_);
    child_ = std::make_unique<ChildProcess>("\"" + PathUtf8(ContractHelper()) + "\" " + mode +
                                            " \"" + what + "\" \"" + PathUtf8(control_) + "\"");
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

std::unique_ptr<ContractTarget> MakeWin32Target() { return std::make_unique<Win32ContractTarget>(); }

}  // namespace
}  // namespace updater::contract

UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Win32, ::updater::contract::MakeWin32Target);
