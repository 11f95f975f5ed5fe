// Writing files and folder trees through to the disk.
//
// FlushFileBuffers needs a handle opened for writing. A file that cannot be
// opened so (another program holds it without write sharing, as
// Firebird's Super server holds its database, or it is read-only) is
// written through with its whole volume, which only an administrator may
// flush (the updater runs as one). Folders are flushed where Windows
// allows it (NTFS, from Windows 8 on, to administrators); where it does
// not, the file system's own journal keeps the folder entries (NTFS's), or
// the volume's flush does.

#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool FlushHandle(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = FlushFileBuffers(handle) != FALSE;
  const DWORD error = GetLastError();
  ::CloseHandle(handle);
  SetLastError(error);
  return flushed;
}

// Writes the file through; a link is flushed as the link. A file that
// cannot be opened for writing leaves its refusal in volumeRefusal, for its
// volume's flush, and counts as done: false only for another failure.
bool FlushOneFile(const std::wstring& file, DWORD& volumeRefusal) {
  const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
    if (volumeRefusal == ERROR_SUCCESS) volumeRefusal = error;
    return true;
  }
  return FlushHandle(handle);
}

// Writes through every file's cached data on the volume that holds path.
bool FlushVolumeOf(const std::wstring& path) {
  wchar_t mountPoint[MAX_PATH + 1];
  // "\\?\Volume{GUID}\": the volume's own name, also for a volume mounted
  // in a folder rather than at a drive letter.
  wchar_t volume[64];
  if (!GetVolumePathNameW(path.c_str(), mountPoint, MAX_PATH + 1) ||
      !GetVolumeNameForVolumeMountPointW(mountPoint, volume, 64)) {
    return false;
  }
  std::wstring device = volume;
  // Without the trailing separator the name is the volume, not its root folder.
  if (!device.empty() && device.back() == L'\\') device.pop_back();
  return FlushHandle(CreateFileW(device.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
}

// Best effort: where Windows will not flush a folder, its journal keeps the
// entries (see above).
void FlushFolder(const std::wstring& folder) {
  FlushHandle(CreateFileW(folder.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::wstring ParentOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  const auto cut = trimmed.find_last_of("\\/");
  if (cut == std::string::npos) return L".";
  // "C:\x" has the parent "C:\", never the drive's current folder "C:".
  return ToWide(trimmed.substr(0, cut == 2 && trimmed[1] == ':' ? cut + 1 : cut));
}

// A name that is no longer what the listing said (removed, or swapped for
// a link) is no part of the tree any more.
bool Vanished(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
         error == ERROR_CANT_RESOLVE_FILENAME || error == ERROR_DIRECTORY;
}

// Flushes what the open folder holds, each folder after its contents. The
// open folder's path keeps leading to it (Win32FileSystem::OpenFolderIn).
bool FlushOpenTree(Win32FileSystem& files, Handle folder, const std::string& path, DWORD& volumeRefusal) {
  const auto entries = files.ListOpenFolder(folder);
  if (!entries) return false;
  const std::string prefix = path + (path.empty() || path.back() == '\\' || path.back() == '/' ? "" : "\\");
  for (const auto& entry : *entries) {
    if (entry.isLink) continue;
    const std::string inner = prefix + entry.name;
    if (!entry.isFolder) {
      if (FlushOneFile(ToWide(inner), volumeRefusal) || Vanished(GetLastError())) continue;
      return false;
    }
    const Handle opened = files.OpenFolderIn(folder, entry.name);
    if (opened == kNoHandle) {
      if (Vanished(GetLastError())) continue;
      return false;
    }
    const bool flushed = FlushOpenTree(files, opened, inner, volumeRefusal);
    const DWORD error = GetLastError();
    files.CloseFolder(opened);
    SetLastError(error);
    if (!flushed) return false;
  }
  FlushFolder(ToWide(path));
  return true;
}

}  // namespace

bool Win32FileSystem::FlushFile(const std::string& path) {
  const std::wstring wide = ToWide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FlushFolder(wide);
    return true;
  }
  DWORD volumeRefusal = ERROR_SUCCESS;
  if (!FlushOneFile(wide, volumeRefusal)) return false;
  // The refusal tells more of why than the volume's failure would.
  if (volumeRefusal != ERROR_SUCCESS && !FlushVolumeOf(wide)) {
    SetLastError(volumeRefusal);
    return false;
  }
  FlushFolder(ParentOf(path));
  return true;
}

bool Win32FileSystem::FlushFolderTree(const std::string& folder) {
  const Handle top = OpenFolder(folder);
  if (top == kNoHandle) return false;
  // The volume is flushed once, after everything else, for all the files
  // that needed it.
  DWORD volumeRefusal = ERROR_SUCCESS;
  const bool flushed = FlushOpenTree(*this, top, folder, volumeRefusal);
  const DWORD error = GetLastError();
  CloseFolder(top);
  if (!flushed) {
    SetLastError(error);
    return false;
  }
  if (volumeRefusal != ERROR_SUCCESS && !FlushVolumeOf(ToWide(folder))) {
    SetLastError(volumeRefusal);
    return false;
  }
  FlushFolder(ParentOf(folder));
  return true;
}

}  // namespace updater::platform::win32
