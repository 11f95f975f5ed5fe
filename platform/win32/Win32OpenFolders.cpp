// The operations on names inside open folders. Windows has no calls relative
// to an open folder for most of them; instead each open folder is held
// without delete sharing, which forbids renaming or removing it while it is
// open, so its path keeps leading to it, and every name is checked for a
// reparse point (a junction or a symbolic link) before it is entered.

#include <aclapi.h>

#include "platform/win32/ClosedToOthers.h"
#include "platform/win32/ReplacingFileCopy.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

std::string Win32FileSystem::PathIn(Handle folder, const std::string& name) {
  if (folder == kWorkingFolder) {
    if (name.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
    return name;
  }
  const auto found = openFolders_.find(folder);
  if (found == openFolders_.end() || !IsPlainName(name)) {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  const std::string& path = found->second;
  return path + (path.empty() || path.back() == '\\' || path.back() == '/' ? "" : "\\") + name;
}

Handle Win32FileSystem::OpenFolderIn(Handle parent, const std::string& name) {
  const std::string path = PathIn(parent, name);
  if (path.empty()) return kNoHandle;
  const HANDLE folder = CreateFileW(ToWide(path).c_str(),
                                    FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return kNoHandle;
  BY_HANDLE_FILE_INFORMATION information{};
  DWORD refusal = ERROR_SUCCESS;
  if (!GetFileInformationByHandle(folder, &information)) {
    refusal = GetLastError();
  } else if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    refusal = ERROR_CANT_RESOLVE_FILENAME;
  } else if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    refusal = ERROR_DIRECTORY;
  }
  if (refusal != ERROR_SUCCESS) {
    ::CloseHandle(folder);
    SetLastError(refusal);
    return kNoHandle;
  }
  const Handle handle = ToHandle(folder);
  openFolders_[handle] = path;
  return handle;
}

void Win32FileSystem::CloseFolder(Handle folder) {
  if (openFolders_.erase(folder) > 0) ::CloseHandle(FromHandle<HANDLE>(folder));
}

std::optional<std::vector<FolderEntry>> Win32FileSystem::ListOpenFolder(Handle folder) {
  const auto found = openFolders_.find(folder);
  if (found == openFolders_.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  return ListFolder(found->second);
}

bool Win32FileSystem::DeleteFileIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) return false;
  const std::wstring wide = ToWide(path);
  // The tree is going: a read-only file goes with it. A link's own
  // attributes are changed, never its target's.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !IsReparsePoint(attributes)) {
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return DeleteFileW(wide.c_str()) != FALSE;
}

bool Win32FileSystem::RemoveFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  return !path.empty() && RemoveDirectoryW(ToWide(path).c_str()) != FALSE;
}

bool Win32FileSystem::CreateFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) return false;
  ClosedToOthers security;
  return security.Ready() && CreateDirectoryW(ToWide(path).c_str(), security.Attributes()) != FALSE;
}

bool Win32FileSystem::CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                                 const std::string& toName, const CopiedBytes& progress) {
  const std::string from = PathIn(fromFolder, fromName);
  const std::string to = PathIn(toFolder, toName);
  if (from.empty() || to.empty()) return false;
  const std::wstring source = ToWide(from);
  const std::wstring target = ToWide(to);
  const DWORD targetAttributes = GetFileAttributesW(target.c_str());
  if (IsReparsePoint(targetAttributes)) {
    // A link at the target is replaced, never written through.
    if (!DeleteFileW(target.c_str())) return false;
  } else if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
             (targetAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN))) {
    SetFileAttributesW(target.c_str(),
                       targetAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  }
  if (IsReparsePoint(GetFileAttributesW(source.c_str()))) {
    // A file link is copied as the link, never as what it points at.
    return CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, nullptr, COPY_FILE_COPY_SYMLINK) !=
           FALSE;
  }
  return CopyFileReplacing(source, target, false, progress);
}

bool Win32FileSystem::ShareFolderWithOwnerOf(Handle folder, const std::string& file) {
  const auto target = openFolders_.find(folder);
  if (target == openFolders_.end()) return Fail(ERROR_INVALID_HANDLE);
  std::wstring filePath = ToWide(file);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR fileDescriptor = nullptr;
  DWORD read = GetNamedSecurityInfoW(filePath.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                     nullptr, nullptr, nullptr, &fileDescriptor);
  if (read != ERROR_SUCCESS) return Fail(read);
  PACL current = nullptr;
  PSECURITY_DESCRIPTOR folderDescriptor = nullptr;
  read = GetSecurityInfo(FromHandle<HANDLE>(folder), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                         nullptr, &current, nullptr, &folderDescriptor);
  if (read != ERROR_SUCCESS) {
    LocalFree(fileDescriptor);
    return Fail(read);
  }
  // The folder is already closed to others (the system, the administrators
  // and its creator); the file's owner, a service account perhaps, joins
  // them, for everything made inside too.
  EXPLICIT_ACCESSW grant{};
  grant.grfAccessPermissions = GENERIC_ALL;
  grant.grfAccessMode = GRANT_ACCESS;
  grant.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  grant.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
  grant.Trustee.ptstrName = static_cast<LPWSTR>(owner);
  PACL shared = nullptr;
  DWORD written = SetEntriesInAclW(1, &grant, current, &shared);
  if (written == ERROR_SUCCESS) {
    std::wstring path = ToWide(target->second);
    written = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, shared, nullptr);
    LocalFree(shared);
  }
  LocalFree(folderDescriptor);
  LocalFree(fileDescriptor);
  return written == ERROR_SUCCESS || Fail(written);
}

bool Win32FileSystem::CopyFolderOwnership(Handle from, Handle to) {
  const auto target = openFolders_.find(to);
  if (openFolders_.find(from) == openFolders_.end() || target == openFolders_.end()) {
    return Fail(ERROR_INVALID_HANDLE);
  }
  PSID owner = nullptr;
  PACL access = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(FromHandle<HANDLE>(from), SE_FILE_OBJECT,
                                     OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                     nullptr, &access, nullptr, &descriptor);
  if (read != ERROR_SUCCESS) return Fail(read);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  // A protected list stays protected; otherwise the copy inherits from its
  // own parent again, as the source did from its parent, beside the
  // source's own entries.
  const SECURITY_INFORMATION protection = (control & SE_DACL_PROTECTED)
                                              ? PROTECTED_DACL_SECURITY_INFORMATION
                                              : UNPROTECTED_DACL_SECURITY_INFORMATION;
  std::wstring path = ToWide(target->second);
  DWORD written = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | protection,
                                        nullptr, nullptr, access, nullptr);
  if (written == ERROR_SUCCESS) {
    // Only a process with the right to restore files may give another
    // owner; without it the copy stays the process's own, as on Linux.
    SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                          nullptr);
  }
  LocalFree(descriptor);
  return written == ERROR_SUCCESS || Fail(written);
}

}  // namespace updater::platform::win32
