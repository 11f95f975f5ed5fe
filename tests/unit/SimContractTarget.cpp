// The simulated machine as a contract target: what another process holds is
// the machine's own notion of held files and working folders, and programs
// are fakes that end with their exit code.

#include <filesystem>

#include "platform/sim/SimMachine.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

using platform::sim::SimMachine;

class SimHold : public HeldByOtherProcess {
 public:
  SimHold(SimMachine& machine, std::string path) : machine_(machine), path_(std::move(path)) {
    machine_.files().HoldOpen(path_);
  }
  ~SimHold() override { Release(); }
  void Release() override {
    if (released_) return;
    machine_.files().Release(path_);
    released_ = true;
  }

 private:
  SimMachine& machine_;
  std::string path_;
  bool released_ = false;
};

class SimContractTarget : public ContractTarget {
 public:
  platform::Env& Env() override { return machine_.env(); }

  std::string TemporaryFolder() override {
    const std::string folder = machine_.PathIn("work" + std::to_string(++folders_));
    std::filesystem::create_directory(folder);
    return folder;
  }

  std::unique_ptr<HeldByOtherProcess> HoldFileOpen(const std::string& file) override {
    return std::make_unique<SimHold>(machine_, file);
  }

  std::unique_ptr<HeldByOtherProcess> HoldWorkingFolder(const std::string& folder) override {
    return std::make_unique<SimHold>(machine_, folder);
  }

  std::string InstallExitProgram(const std::string& path, std::uint32_t exitCode) override {
    machine_.processes().RegisterProgram(path, platform::sim::FakeProgram{exitCode, nullptr});
    return std::string();
  }

  std::string ProgramFileName(const std::string& baseName) override { return baseName + ".exe"; }

  bool GiveToOtherUser(const std::string& file) override {
    machine_.files().GiveToOtherUser(file);
    return true;
  }

 private:
  SimMachine machine_;
  int folders_ = 0;
};

std::unique_ptr<ContractTarget> MakeSimTarget() { return std::make_unique<SimContractTarget>(); }

}  // namespace
}  // namespace updater::contract

UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Sim, ::updater::contract::MakeSimTarget);
