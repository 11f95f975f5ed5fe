/*
 * Copies this process's environment entry by entry into a new block and leaves out those whose
 * name matches a withheld one. The block is returned as a string that carries its own embedded and
 * final nulls.
 */
#include "platform/win32/ChildEnvironment.h"

#include <cwchar>
#include <cwctype>
#include <string_view>

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

bool IsCredential(std::wstring_view entry) {
  constexpr std::wstring_view kWithheld[] = {L"ISC_USER", L"ISC_PASSWORD"};
  // A leading '=' belongs to the name (the hidden "=C:" current folders).
  const auto equals = entry.find(L'=', 1);
  // Without a second '=' the find gives npos and the whole entry counts as the name.
  const std::wstring_view name = entry.substr(0, equals);
  for (const std::wstring_view withheld : kWithheld) {
    if (name.size() != withheld.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = std::towupper(name[i]) == withheld[i];
    }
    if (same) return true;
  }
  return false;
}

}  // namespace

std::wstring EnvironmentBlockWithoutCredentials() {
  std::wstring block;
  wchar_t* const own = GetEnvironmentStringsW();
  if (own != nullptr) {
    // Entries lie back to back, each ending in a null; an empty entry ends the list.
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      if (IsCredential(entry)) continue;
      block.append(entry);
      block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(own);
  }
  // An empty block still needs its two terminating nulls.
  if (block.empty()) block.push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace updater::platform::win32
