#pragma once

// The contract helper program for the Linux tests, and the temporary
// folders that all the tests share.

#include <cstdint>
#include <string>

#include "platform/Processes.h"
#include "tests/support/TempFolder.h"

namespace updater::posix {

using testsupport::MakeTemporaryFolder;
using testsupport::RemoveTree;

// The built contract helper program.
std::string ContractHelperPath();

// Copies the contract helper program to path, executable.
void InstallHelperProgram(const std::string& path);

// Waits up to 20 seconds for a file to appear; false when it does not.
bool WaitForFile(const std::string& path);

// A copy of the helper program started through the platform, holding what
// it was told to ("hold-cwd" a folder, "hold-file" a file) until told to
// stop through its control folder, which it is given (and which is made
// here). On its way out it tells the helper to stop and waits for it,
// unless a test has already waited, so that a failed expectation leaves no
// process behind.
class HeldByHelper {
 public:
  // "<program><before> <command> "<what>" "<control>""; before holds the
  // options of a program that starts the helper in its turn.
  HeldByHelper(platform::Processes& processes, const std::string& program, const std::string& command,
               const std::string& what, const std::string& control, const std::string& before = "");
  ~HeldByHelper();
  HeldByHelper(const HeldByHelper&) = delete;
  HeldByHelper& operator=(const HeldByHelper&) = delete;

  platform::Handle handle() const { return handle_; }
  // Started, and it says it holds; false when it never does.
  bool Ready() const;
  // Tells it to stop (it may have ended otherwise) and waits: its exit code.
  std::uint32_t Stop();
  // Waits for it to end without telling it: its exit code.
  std::uint32_t Wait();

 private:
  platform::Processes& processes_;
  std::string control_;
  platform::Handle handle_ = platform::kNoHandle;
};

}  // namespace updater::posix
