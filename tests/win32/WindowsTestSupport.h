#pragma once

// What the Windows tests need around the platform under test: other
// processes of ours, registry keys written by the system's own reg.exe.
// Test code calls Windows directly (the wide calls, so that Cyrillic names
// do not depend on the code page).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/WindowsApi.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8Paths.h"

namespace updater::win32test {

using testsupport::PathUtf8;
using testsupport::Utf8Path;
// The temporary folders that all the tests share.
using TemporaryFolder = testsupport::TempFolder;

std::wstring Wide(const std::string& utf8);

// The folder of this test program; the helper programs lie beside it.
std::filesystem::path TestProgramFolder();

// A started process; terminated at destruction when still running.
class ChildProcess {
 public:
  // commandLine: UTF-8, the program in quotes as Windows expects it;
  // workingFolder: empty for this process's own.
  explicit ChildProcess(const std::string& commandLine, const std::string& workingFolder = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t Id() const { return id_; }
  // True when the process ended within the time.
  bool WaitForEnd(std::uint32_t milliseconds);
  std::uint32_t ExitCode() const;

 private:
  HANDLE process_ = nullptr;
  std::uint32_t id_ = 0;
};

// Runs a command line to its end; its exit code.
std::uint32_t RunToEnd(const std::string& commandLine);

// Writes HKEY_LOCAL_MACHINE keys the way an installer or an operator does,
// through the system's reg.exe, and deletes them again.
void RegAddText(const std::string& key, const std::string& valueName, const std::string& text);
void RegAddKey(const std::string& key);
void RegDeleteKey(const std::string& key);

}  // namespace updater::win32test
