#pragma once

// The contract helper program for the Linux tests, and the temporary
// folders that all the tests share.

#include <string>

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

}  // namespace updater::posix
