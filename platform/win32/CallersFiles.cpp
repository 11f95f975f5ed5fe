#include "platform/win32/CallersFiles.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

#include "platform/win32/ClosedToOthers.h"
#include "platform/win32/OpenToOthers.h"
#include "platform/win32/ReadOnlyToOthers.h"
#include "platform/win32/WideText.h"

namespace updater::platform::win32 {
namespace {

// An application's own error code (bit 29, which the system never sets),
// so that any later failing call replaces it and a refusal is never told
// for another call's failure.
constexpr DWORD kForeignFileError = 0x20000000 | 1;

thread_local std::string refusalText;

// The token information of this process: its user, or the owner that the
// objects it creates get.
std::vector<BYTE> ProcessTokenInformation(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> information(size);
  if (size == 0 || !GetTokenInformation(token, kind, information.data(), size, &size)) {
    information.clear();
  }
  ::CloseHandle(token);
  return information;
}

std::string AccountName(PSID account) {
  wchar_t name[256];
  wchar_t domain[256];
  DWORD nameSize = 256;
  DWORD domainSize = 256;
  SID_NAME_USE use{};
  if (LookupAccountSidW(nullptr, account, name, &nameSize, domain, &domainSize, &use)) {
    const std::wstring full = domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
    return FromWide(full);
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(account, &text)) return "?";
  const std::string sid = FromWide(text);
  LocalFree(text);
  return sid;
}

// The caller's user, the account of the token.
std::vector<BYTE> CallersUser() { return ProcessTokenInformation(TokenUser); }

PSID UserSid(std::vector<BYTE>& user) {
  return user.empty() ? nullptr : reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

bool RefuseEntry(const std::string& text) {
  refusalText = text;
  SetLastError(kForeignFileError);
  return false;
}

// Refuses the open existing file when it is not the caller's own; else
// hands it back.
HANDLE AcceptCallersFile(HANDLE file) {
  if (IsCallersOwnEntry(file)) return file;
  const DWORD error = GetLastError();
  ::CloseHandle(file);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// The file just created, closed to others' changes. When its security
// cannot be set, it is judged as any file found at the name, which tells
// why it is refused.
HANDLE ReadOnlyToOthers(HANDLE file) {
  std::vector<BYTE> user = CallersUser();
  if (MakeReadOnlyToOthers(file, UserSid(user))) return file;
  return AcceptCallersFile(file);
}

struct Opening {
  DWORD access;
  DWORD share;
  bool create;
};

Opening OpeningFor(CallersFileUse use) {
  switch (use) {
    case CallersFileUse::Lock: return {GENERIC_READ | GENERIC_WRITE, 0, true};
    case CallersFileUse::Write: return {GENERIC_WRITE, FILE_SHARE_READ, true};
    case CallersFileUse::Append: break;
  }
  return {FILE_APPEND_DATA, FILE_SHARE_READ, false};
}

}  // namespace

bool IsCallersOwner(PSID owner) {
  std::vector<BYTE> user = CallersUser();
  const std::vector<BYTE> defaultOwner = ProcessTokenInformation(TokenOwner);
  return (!user.empty() && EqualSid(owner, UserSid(user))) ||
         (!defaultOwner.empty() &&
          EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner));
}

bool IsCallersOwnEntry(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(entry, &information)) return false;
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return RefuseEntry("Access is denied: the name is a junction or link");
  }
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(entry, SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &dacl, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) {
    SetLastError(read);
    return false;
  }
  std::vector<BYTE> user = CallersUser();
  const bool ours = IsCallersOwner(owner);
  const bool open = ours && OpenToOthers(dacl, owner, UserSid(user));
  const std::string ownerName = ours && !open ? std::string() : AccountName(owner);
  LocalFree(descriptor);
  if (!ours) return RefuseEntry("Access is denied: the file belongs to user " + ownerName);
  if (open) return RefuseEntry("Access is denied: users other than " + ownerName + " may change the file");
  return true;
}

HANDLE OpenCallersFile(const std::wstring& path, CallersFileUse use) {
  const Opening opening = OpeningFor(use);
  // The lock file is the caller's, the administrators' and the system's
  // alone: a user who could open it could hold it against every updater.
  std::optional<ClosedToOthers> closed;
  if (use == CallersFileUse::Lock && !closed.emplace().Ready()) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES* security = closed ? closed->Attributes() : nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  // Another user may remove and plant the name between the two opens; a few
  // rounds settle an honest race, and a user who keeps racing gets a failure.
  for (int round = 0; round < 3 && file == INVALID_HANDLE_VALUE; ++round) {
    if (opening.create) {
      const DWORD securing = closed ? 0 : READ_CONTROL | WRITE_DAC;
      file = CreateFileW(path.c_str(), opening.access | securing, opening.share, security, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE && !closed) file = ReadOnlyToOthers(file);
      if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    file = CreateFileW(path.c_str(), opening.access | READ_CONTROL, opening.share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      file = AcceptCallersFile(file);
      break;
    }
    if (GetLastError() != ERROR_FILE_NOT_FOUND || !opening.create) break;
  }
  // Freeing the descriptor must not cost the caller the reason.
  const DWORD error = GetLastError();
  closed.reset();
  SetLastError(error);
  return file;
}

std::optional<SystemError> ForeignFileRefusal(DWORD code) {
  if (code != kForeignFileError) return std::nullopt;
  return SystemError{ErrorKind::AccessDenied, refusalText};
}

}  // namespace updater::platform::win32
