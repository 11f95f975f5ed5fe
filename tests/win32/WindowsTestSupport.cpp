/*
 * Starts and ends helper processes for the tests and edits the registry by running reg.exe as such
 * a process. Registry calls build a quoted command line, which goes through RunReg and RunToEnd to
 * a ChildProcess, and a nonzero exit code comes back as an exception. Text is UTF-8 until Wide
 * converts it for the Windows calls.
 */
#include "tests/win32/WindowsTestSupport.h"

#include <stdexcept>

#include "core/WindowsCommandLine.h"

namespace updater::win32test {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& utf8) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return std::wstring();
  // The first call only measures. As the length is passed explicitly, no terminating zero is
  // counted.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                         0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

fs::path TestProgramFolder() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  return fs::path(std::wstring(buffer.data(), length)).parent_path();
}

ChildProcess::ChildProcess(const std::string& commandLine, const std::string& workingFolder) {
  // CreateProcessW may write into its command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring command = Wide(commandLine);
  const std::wstring folder = Wide(workingFolder);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  // No console at all: under Wine the console host of a terminated child
  // would stay behind, holding the test's output pipe open.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
    throw std::runtime_error("cannot start " + commandLine + ": error " + std::to_string(GetLastError()));
  }
  CloseHandle(started.hThread);
  process_ = started.hProcess;
  id_ = started.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
    // Termination is asynchronous; the wait after it lets the process really end, so its program
    // file can be deleted.
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
}

bool ChildProcess::WaitForEnd(std::uint32_t milliseconds) {
  return WaitForSingleObject(process_, milliseconds) == WAIT_OBJECT_0;
}

// Ask only after WaitForEnd returned true: a running process yields STILL_ACTIVE (259).
std::uint32_t ChildProcess::ExitCode() const {
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

std::uint32_t RunToEnd(const std::string& commandLine) {
  ChildProcess child(commandLine);
  // On this throw the destructor of child terminates the process.
  if (!child.WaitForEnd(60000)) throw std::runtime_error("no end of " + commandLine);
  return child.ExitCode();
}

namespace {

void RunReg(const std::string& arguments) {
  wchar_t system[MAX_PATH];
  // The full path keeps the search path from choosing another reg.exe.
  GetSystemDirectoryW(system, MAX_PATH);
  const std::string reg = PathUtf8(fs::path(system) / L"reg.exe");
  const std::uint32_t code = RunToEnd("\"" + reg + "\" " + arguments);
  if (code != 0) throw std::runtime_error("reg.exe " + arguments + " ended with " + std::to_string(code));
}

}  // namespace

// The /f overwrites without asking; a child without a console could not answer a prompt.
void RegAddText(const std::string& key, const std::string& valueName, const std::string& text) {
  RunReg("add " + QuoteWindowsParameter("HKLM\\" + key) + " /v " + QuoteWindowsParameter(valueName) +
         " /t REG_SZ /d " + QuoteWindowsParameter(text) + " /f");
}

void RegAddKey(const std::string& key) { RunReg("add " + QuoteWindowsParameter("HKLM\\" + key) + " /f"); }

void RegDeleteKey(const std::string& key) {
  HKEY probe = nullptr;
  // reg.exe fails on a missing key and RunReg would throw, so the probe makes deleting an absent
  // key do nothing.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
    return;
  }
  RegCloseKey(probe);
  RunReg("delete " + QuoteWindowsParameter("HKLM\\" + key) + " /f");
}

}  // namespace updater::win32test
