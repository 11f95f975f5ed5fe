// The Linux machine as a contract target: DefaultEnv() over real temporary
// folders, with the contract helper program as the other process.

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/contract/ContractTarget.h"
#include "tests/posix/PosixTestSupport.h"

// Gives the shared contract tests a real machine to work on: each target owns one temporary root,
// with numbered work folders for the tests and numbered control folders for helper processes. A
// hold starts the helper, waits for its "ready" file and ends it with a "stop" file. Holds must
// end before their target does, because its destructor removes the control folders and "stop"
// could then no longer be written.
extern char** environ;

namespace updater::contract {
namespace {

namespace fs = std::filesystem;

// A helper process holding something until its control folder gets "stop".
class HelperHold : public HeldByOtherProcess {
 public:
  // Returns only once the helper reports its hold, so a test can rely on it at once; otherwise it
  // throws.
  HelperHold(const std::string& mode, const std::string& what, const fs::path& control)
      : control_(control) {
    fs::create_directories(control_);
    const std::string helper = posix::ContractHelperPath();
    const std::string controlText = control_.string();
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(mode.c_str()),
                    const_cast<char*>(what.c_str()), const_cast<char*>(controlText.c_str()), nullptr};
    if (posix_spawn(&pid_, helper.c_str(), nullptr, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start " + helper);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(control_ / "ready")) {
      int status = 0;
      // WNOHANG gives 0 while the helper runs. Getting its pid means it ended before it was ready,
      // and it is already reaped.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the helper could not hold " + what);
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // A constructor that throws gets no destructor call, so the helper must be stopped and
        // reaped here.
        Release();
        throw std::runtime_error("the helper does not hold " + what);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~HelperHold() override { Release(); }

  // Waits for the helper to end, so nothing is held after the return. A second call, such as the
  // destructor's, does nothing because pid_ is -1 by then.
  void Release() override {
    if (pid_ <= 0) return;
    std::ofstream(control_ / "stop").put('1');
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  fs::path control_;
  pid_t pid_ = -1;
};

class PosixContractTarget : public ContractTarget {
 public:
  PosixContractTarget() : root_(posix::MakeTemporaryFolder("updater-contract")) {}
  ~PosixContractTarget() override { posix::RemoveTree(root_); }

  platform::Env& Env() override { return platform::DefaultEnv(); }

  std::string TemporaryFolder() override {
    const fs::path folder = root_ / ("work" + std::to_string(++folders_));
    fs::create_directory(folder);
    return folder.string();
  }

  std::unique_ptr<HeldByOtherProcess> HoldFileOpen(const std::string& file) override {
    return std::make_unique<HelperHold>("hold-file", file, NextControlFolder());
  }

  std::unique_ptr<HeldByOtherProcess> HoldWorkingFolder(const std::string& folder) override {
    return std::make_unique<HelperHold>("hold-cwd", folder, NextControlFolder());
  }

  std::string InstallExitProgram(const std::string& path, std::uint32_t exitCode) override {
    posix::InstallHelperProgram(path);
    // The leading space lets the text follow the program's path directly: code 7 gives " exit 7".
    return " exit " + std::to_string(exitCode);
  }

  std::string ProgramFileName(const std::string& baseName) override { return baseName; }

  // The account nobody; the tests run as root, who may give files away.
  bool GiveToOtherUser(const std::string& file) override { return chown(file.c_str(), 65534, 65534) == 0; }

 private:
  // Only makes the name; HelperHold creates the folder. A new number for each hold keeps an
  // earlier "ready" or "stop" from being taken for its own.
  fs::path NextControlFolder() { return root_ / ("control" + std::to_string(++holders_)); }

  fs::path root_;
  int folders_ = 0;
  int holders_ = 0;
};

std::unique_ptr<ContractTarget> MakePosixTarget() { return std::make_unique<PosixContractTarget>(); }

}  // namespace
}  // namespace updater::contract

// Stands outside the namespaces, so the factory is named in full; its unnamed namespace still lets
// it be found within this source.
UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Posix, ::updater::contract::MakePosixTarget);
