#pragma once

// Real temporary folders and the contract helper program for the Linux tests.

#include <string>

namespace updater::posix {

// A new empty folder under the system's temporary folder, open to every
// user (the Firebird server's account works in some of them).
std::string MakeTemporaryFolder(const std::string& prefix);

// Removes a tree without following links, restoring write permission where
// a test took it away.
void RemoveTree(const std::string& folder);

// The built contract helper program.
std::string ContractHelperPath();

// Copies the contract helper program to path, executable.
void InstallHelperProgram(const std::string& path);

// Waits up to 20 seconds for a file to appear; false when it does not.
bool WaitForFile(const std::string& path);

}  // namespace updater::posix
