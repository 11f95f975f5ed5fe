#include "platform/win32/Win32DynamicLibraries.h"

#include "core/Text.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

// The program's folder and the system folder only.
constexpr DWORD kSafeSearch = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;

// "C:\..." or "\\server\...": the only names Windows accepts together with
// the search of the library's own folder.
bool IsFullPath(const std::string& fileName) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return (fileName.size() > 2 && fileName[1] == ':' && separator(fileName[2])) ||
         (fileName.size() > 1 && separator(fileName[0]) && separator(fileName[1]));
}

std::string SystemMessage(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                              message.back() == '.')) {
    message.pop_back();
  }
  return FromAnsiCodePage(message);
}

}  // namespace

Handle Win32DynamicLibraries::Load(const std::string& fileName) {
  // The search flags also govern the libraries the loaded one depends on; a
  // library named by its full path also finds those beside it (the client
  // library's runtime).
  const DWORD search = IsFullPath(fileName) ? kSafeSearch | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR : kSafeSearch;
  return ToHandle(LoadLibraryExA(ToAnsiCodePage(fileName).c_str(), nullptr, search));
}

void* Win32DynamicLibraries::Symbol(Handle library, const std::string& name) {
  return reinterpret_cast<void*>(GetProcAddress(FromHandle<HMODULE>(library), name.c_str()));
}

void Win32DynamicLibraries::Unload(Handle library) { FreeLibrary(FromHandle<HMODULE>(library)); }

std::string Win32DynamicLibraries::LastError() {
  const DWORD error = GetLastError();
  const std::string message = SystemMessage(error);
  return "error " + std::to_string(error) + (message.empty() ? "" : ": " + message);
}

}  // namespace updater::platform::win32

namespace updater::platform {

DynamicLibraries& DefaultDynamicLibraries() {
  static win32::Win32DynamicLibraries libraries;
  return libraries;
}

}  // namespace updater::platform
