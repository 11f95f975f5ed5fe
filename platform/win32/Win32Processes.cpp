#include "platform/win32/Win32Processes.h"

#include <vector>

#include "core/Text.h"
#include "platform/win32/ChildEnvironment.h"
#include "platform/win32/WindowsApi.h"

// After windows.h: the tool-help header needs its types.
#include <tlhelp32.h>

namespace updater::platform::win32 {
namespace {

// The disable attribute: "used for access" without "enabled" takes the
// privilege out of effect.
constexpr DWORD kPrivilegeDisabled = SE_PRIVILEGE_USED_FOR_ACCESS;

}  // namespace

std::optional<std::vector<ProcessEntry>> Win32Processes::Snapshot() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<ProcessEntry> entries;
  // The size field is the ANSI entry's own size (304 bytes in a 64-bit
  // program, 296 in a 32-bit one).
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    entries.push_back({entry.th32ProcessID, FromAnsiCodePage(entry.szExeFile)});
  }
  ::CloseHandle(snapshot);
  return entries;
}

bool Win32Processes::Terminate(const ProcessEntry& entry) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.processId);
  if (process == nullptr) return false;
  const bool terminated = TerminateProcess(process, 0) != FALSE;
  ::CloseHandle(process);
  return terminated;
}

std::uint32_t Win32Processes::SetErrorMode(std::uint32_t mode) {
  return ::SetErrorMode(static_cast<UINT>(mode));
}

bool Win32Processes::AdjustDebugPrivilege(bool enable) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : kPrivilegeDisabled;
  // Without the privilege's identifier there is nothing sound to adjust.
  if (!LookupPrivilegeValueA(nullptr, "SeDebugPrivilege", &privileges.Privileges[0].Luid)) {
    ::CloseHandle(token);
    return false;
  }
  DWORD returnLength = 0;
  static_assert(sizeof(privileges) == 16);
  AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), nullptr, &returnLength);
  // Success still sets ERROR_NOT_ALL_ASSIGNED when the account lacks the
  // privilege; only a clean zero counts.
  const bool adjusted = GetLastError() == ERROR_SUCCESS;
  ::CloseHandle(token);
  return adjusted;
}

Handle Win32Processes::StartProgram(const ProgramStart& start) {
  // No Windows file name holds a double quote; one here could only cut the
  // path short and start another program.
  if (start.program.find('"') != std::string::npos) return kNoHandle;
  // CreateProcessA may write into the command line, so it gets its own copy.
  const std::string ansiCommand = ToAnsiCodePage("\"" + start.program + "\"" + start.parameters);
  std::vector<char> commandLine(ansiCommand.begin(), ansiCommand.end());
  commandLine.push_back('\0');
  const std::string workingFolder = ToAnsiCodePage(start.workingFolder);

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(start.showMode);
  std::wstring environment = EnvironmentBlockWithoutCredentials();
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS,
                      environment.data(), workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup,
                      &started)) {
    return kNoHandle;
  }
  // Only the process is waited for; its main thread's handle is not needed.
  ::CloseHandle(started.hThread);
  return ToHandle(started.hProcess);
}

std::uint32_t Win32Processes::WaitAndClose(Handle program) {
  const HANDLE process = FromHandle<HANDLE>(program);
  WaitForSingleObject(process, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process, &exitCode);
  ::CloseHandle(process);
  return exitCode;
}

}  // namespace updater::platform::win32
