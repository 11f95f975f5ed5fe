#pragma once

// The platform contract: tests written once against platform::Env and run
// against every implementation (posix, the simulated machine, win32). Each
// implementation supplies a ContractTarget; everything specific to its
// operating system stays in the target.
//
// An implementation instantiates the tests in one of its test programs:
//
//   #include "tests/contract/ContractTarget.h"
//   std::unique_ptr<updater::contract::ContractTarget> MakeMyTarget();
//   UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Posix, MakeMyTarget);   // at global scope
//
// and links the object library updater_contract_tests (whose test cases
// register themselves; an object library keeps them from being dropped by
// the linker).

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Env.h"

namespace updater::contract {

// Something another process keeps open. Released by Release() or at
// destruction, whichever comes first; after Release() returns, the other
// process no longer holds anything.
class HeldByOtherProcess {
 public:
  virtual ~HeldByOtherProcess() = default;
  virtual void Release() = 0;
};

class ContractTarget {
 public:
  virtual ~ContractTarget() = default;

  virtual platform::Env& Env() = 0;

  // A fresh, empty, real folder on this machine, in the Env's own path
  // notation, without trailing separator. Removed with the target.
  virtual std::string TemporaryFolder() = 0;

  // Makes another process hold the existing file open (reading, the way an
  // ordinary program opens a file) until released.
  virtual std::unique_ptr<HeldByOtherProcess> HoldFileOpen(const std::string& file) = 0;

  // Makes another process work with the existing folder as its working
  // folder until released.
  virtual std::unique_ptr<HeldByOtherProcess> HoldWorkingFolder(const std::string& folder) = 0;

  // Puts a program at path (the folder exists; the name may hold blanks and
  // Cyrillic and ends the way the system names programs) that ends with
  // exitCode when started. Returns the parameter text to start it with, as
  // RunProgramAndWait takes it (beginning with its own blank, or empty).
  virtual std::string InstallExitProgram(const std::string& path, std::uint32_t exitCode) = 0;

  // The file name a program gets on this system from a base name ("tool"
  // gives "tool" on Linux, "tool.exe" on Windows).
  virtual std::string ProgramFileName(const std::string& baseName) = 0;

  // Makes the existing file another user's, as if that user had made it;
  // false where the target cannot (a change of owner needs a privilege
  // Windows gives only to a backup program).
  virtual bool GiveToOtherUser(const std::string& /*file*/) { return false; }
};

using ContractTargetFactory = std::function<std::unique_ptr<ContractTarget>()>;

struct ContractTargetParam {
  std::string name;
  ContractTargetFactory make;
};

inline void PrintTo(const ContractTargetParam& param, std::ostream* out) { *out << param.name; }

// The fixture of every contract test: one fresh target per test.
class PlatformContract : public ::testing::TestWithParam<ContractTargetParam> {
 protected:
  void SetUp() override { target_ = GetParam().make(); }
  void TearDown() override { target_.reset(); }

  ContractTarget& target() { return *target_; }
  platform::Env& env() { return target_->Env(); }

 private:
  std::unique_ptr<ContractTarget> target_;
};

}  // namespace updater::contract

// The suites of the contract, one per area.
namespace updater::contract {
class FilesContract : public PlatformContract {};
class SharingContract : public PlatformContract {};
class ProgramsContract : public PlatformContract {};
class SystemUtilitiesContract : public PlatformContract {};

inline std::string ContractTargetName(const ::testing::TestParamInfo<ContractTargetParam>& info) {
  return info.param.name;
}
}  // namespace updater::contract

// Runs every contract suite against the target the factory makes. Use at
// global scope, once per target; Name becomes the tests' prefix.
#define UPDATER_CONTRACT_INSTANTIATE_ONE_(Name, Suite, factory)                                           \
  INSTANTIATE_TEST_SUITE_P(Name, Suite,                                                                   \
                           ::testing::Values(::updater::contract::ContractTargetParam{#Name, (factory)}), \
                           ::updater::contract::ContractTargetName)
#define UPDATER_INSTANTIATE_PLATFORM_CONTRACT(Name, factory)                 \
  namespace updater::contract {                                              \
  UPDATER_CONTRACT_INSTANTIATE_ONE_(Name, FilesContract, factory);           \
  UPDATER_CONTRACT_INSTANTIATE_ONE_(Name, SharingContract, factory);         \
  UPDATER_CONTRACT_INSTANTIATE_ONE_(Name, ProgramsContract, factory);        \
  UPDATER_CONTRACT_INSTANTIATE_ONE_(Name, SystemUtilitiesContract, factory); \
  }                                                                          \
  static_assert(true, "")
