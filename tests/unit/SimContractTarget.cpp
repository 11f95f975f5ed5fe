// The simulated machine as a contract target: what another process holds is
// the machine's own notion of held files and working folders, and programs
// are fakes that end with their exit code. Once more with its files behind
// a wrapper that overrides nothing, so that each forwarder of the wrapper
// base is held to the contract.

#include <filesystem>

#include "platform/FileSystemWrapper.h"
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

 protected:
  SimMachine machine_;

 private:
  int folders_ = 0;
};

class ForwardedSimTarget : public SimContractTarget {
 public:
  platform::Env& Env() override { return env_; }

 private:
  platform::FileSystemWrapper files_{machine_.env().files};
  platform::Env env_{
      machine_.env().services, machine_.env().registry,  machine_.env().processes, files_,
      machine_.env().clock,    machine_.env().libraries, machine_.env().resources, machine_.env().folders};
};

std::unique_ptr<ContractTarget> MakeSimTarget() { return std::make_unique<SimContractTarget>(); }
std::unique_ptr<ContractTarget> MakeForwardedSimTarget() { return std::make_unique<ForwardedSimTarget>(); }

}  // namespace
}  // namespace updater::contract

UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Sim, ::updater::contract::MakeSimTarget);
UPDATER_INSTANTIATE_PLATFORM_CONTRACT(SimForwarded, ::updater::contract::MakeForwardedSimTarget);
