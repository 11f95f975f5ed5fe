#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <vector>

#include "core/Path.h"
#include "platform/win32/CallersFiles.h"
#include "platform/win32/ReplacingFileCopy.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Error.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

std::wstring Wide(const std::string& path) { return ToWide(path); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Writes all bytes to an open file; WriteFile may write less than asked.
bool WriteAll(HANDLE file, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

bool WriteAndClose(HANDLE file, const std::string& bytes) {
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool written = WriteAll(file, bytes);
  return ::CloseHandle(file) && written;
}

}  // namespace

std::string Win32FileSystem::FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                          nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) return FromWide(std::wstring_view(buffer.data(), length));
    buffer.resize(length);
  }
}

std::string Win32FileSystem::VolumeRoot(const std::string& path) {
  const std::string full = FullPath(path);
  // A drive: "C:\".
  if (full.size() >= 2 && full[1] == ':') return full.substr(0, 2) + "\\";
  // A network share: "\\server\share\".
  if (full.size() > 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    std::size_t cut = full.find_first_of("\\/", 2);
    if (cut != std::string::npos) cut = full.find_first_of("\\/", cut + 1);
    return WithTrailingSeparator(cut == std::string::npos ? full : full.substr(0, cut));
  }
  return WithTrailingSeparator(full);
}

DriveType Win32FileSystem::GetDriveType(const std::string& root) {
  return static_cast<DriveType>(GetDriveTypeW(Wide(root).c_str()));
}

bool Win32FileSystem::GetDiskFreeSpace(const std::string& folder, DiskSpace& space) {
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER totalFree{};
  if (!GetDiskFreeSpaceExW(Wide(folder).c_str(), &available, &total, &totalFree)) return false;
  space.availableToCaller = available.QuadPart;
  space.totalBytes = total.QuadPart;
  space.totalFreeBytes = totalFree.QuadPart;
  return true;
}

bool Win32FileSystem::EntryExists(const std::string& path, EntryKind kind) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (kind == EntryKind::Folder);
}

std::optional<std::vector<FolderEntry>> Win32FileSystem::ListFolder(const std::string& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(Wide(JoinPath(folder, "*")).c_str(), &found);
  std::vector<FolderEntry> entries;
  if (search == INVALID_HANDLE_VALUE) {
    // Only a drive root can have no entry at all, not even "." and "..".
    if (GetLastError() == ERROR_FILE_NOT_FOUND && FolderExists(folder)) return entries;
    return std::nullopt;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = FromWide(name);
    entry.attributes = found.dwFileAttributes;
    entry.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    entry.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Symbolic links and junctions are reparse points; tree walks must not
    // enter them.
    entry.isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (!complete) return std::nullopt;
  return entries;
}

bool Win32FileSystem::CreateFolderTree(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty() || FolderExists(folder)) return !folder.empty();
  const auto cut = folder.find_last_of("\\/");
  // Stops at a drive ("C:") or share root, which exists or cannot be made.
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = folder.substr(0, cut);
    if (!(parent.size() == 2 && parent[1] == ':') && !CreateFolderTree(parent)) return false;
  }
  // Another process may have made it meanwhile.
  return CreateFolder(folder) || FolderExists(folder);
}

bool Win32FileSystem::DeleteFile(const std::string& path) {
  return DeleteFileW(Wide(path).c_str()) != FALSE;
}

bool Win32FileSystem::MoveFile(const std::string& from, const std::string& to) {
  return MoveFileW(Wide(from).c_str(), Wide(to).c_str()) != FALSE;
}

std::uint32_t Win32FileSystem::GetAttributes(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str());
}

bool Win32FileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  return SetFileAttributesW(Wide(path).c_str(), attributes) != FALSE;
}

bool Win32FileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  return CopyFileReplacing(Wide(from), Wide(to), failIfExists);
}

Handle Win32FileSystem::OpenExclusive(const std::string& path) {
  // Share mode 0: fails while any other handle to the file is open.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kNoHandle;
  return ToHandle(file);
}

std::optional<std::uint64_t> Win32FileSystem::FileSize(Handle file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(FromHandle<HANDLE>(file), &size)) return std::nullopt;
  return static_cast<std::uint64_t>(size.QuadPart);
}

void Win32FileSystem::CloseFile(Handle file) { ::CloseHandle(FromHandle<HANDLE>(file)); }

Handle Win32FileSystem::LockFile(const std::string& path) {
  // Share mode 0 is the lock: a second open fails until this handle is
  // closed, which the system does when the process ends.
  const HANDLE file = OpenCallersFile(Wide(path), CallersFileUse::Lock);
  if (file == INVALID_HANDLE_VALUE) return kNoHandle;
  return ToHandle(file);
}

bool Win32FileSystem::OwnedByCaller(const std::string& path) {
  // Judged on a handle of the entry itself, so that a junction or link is
  // seen rather than followed; opened for its security alone, which no
  // other handle's sharing refuses.
  const HANDLE entry = CreateFileW(
      Wide(path).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  const bool ours = IsCallersOwnEntry(entry);
  const DWORD error = GetLastError();
  ::CloseHandle(entry);
  SetLastError(error);
  return ours;
}

bool Win32FileSystem::FolderInUse(const std::string& folder) {
  // A working folder, or a folder another program has open, is held
  // without delete sharing: an open for deletion meets it, as a rename
  // would, and changes nothing.
  const DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const HANDLE handle = CreateFileW(Wide(folder).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  ::CloseHandle(handle);
  return false;
}

bool Win32FileSystem::ReadFile(const std::string& path, std::string& bytes) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string content;
  char chunk[64 * 1024];
  DWORD read = 0;
  bool ok = true;
  while ((ok = ::ReadFile(file, chunk, sizeof(chunk), &read, nullptr) != FALSE) && read > 0) {
    content.append(chunk, read);
  }
  ::CloseHandle(file);
  if (!ok) return false;
  bytes = std::move(content);
  return true;
}

bool Win32FileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  const HANDLE file = OpenCallersFile(Wide(path), CallersFileUse::Write);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Windows refuses to replace a read-only, hidden or system file; said
  // here too, as the file is opened rather than replaced, and so that the
  // rule holds where the file system's owner may write anyway (Wine as root).
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = GetFileInformationByHandle(file, &information) != FALSE;
  const DWORD error = !known ? GetLastError()
                      : (information.dwFileAttributes &
                         (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0
                          ? ERROR_ACCESS_DENIED
                      : !::SetEndOfFile(file) ? GetLastError()
                                              : ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    ::CloseHandle(file);
    SetLastError(error);
    return false;
  }
  return WriteAndClose(file, bytes);
}

bool Win32FileSystem::AppendFile(const std::string& path, const std::string& bytes) {
  // Append access alone makes every write land at the end. A missing file
  // stays missing: appending never creates one.
  return WriteAndClose(OpenCallersFile(Wide(path), CallersFileUse::Append), bytes);
}

SystemError Win32FileSystem::LastError() {
  const DWORD code = GetLastError();
  if (auto refusal = ForeignFileRefusal(code)) return *refusal;
  return Win32Error(code);
}

}  // namespace updater::platform::win32
