/*
 * Turns a Windows error code into a SystemError: a coarse kind for the program to act on and a
 * text for people to read. The two are worked out separately, so a code of kind Other still gets
 * its message.
 */
#include "platform/win32/Win32Error.h"

#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

ErrorKind KindOf(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ErrorKind::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return ErrorKind::AccessDenied;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ErrorKind::NotFound;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return ErrorKind::HeldByOtherProgram;
    default: return ErrorKind::Other;
  }
}

std::string MessageOf(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast and
  // the LocalFree. IGNORE_INSERTS is needed because no arguments are passed for placeholders such
  // as %1.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and a line break: "Access is denied.\r\n" becomes "Access
  // is denied".
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : FromWide(message);
}

}  // namespace

SystemError Win32Error(std::uint32_t code) { return {KindOf(code), MessageOf(code)}; }

}  // namespace updater::platform::win32
