#include "platform/win32/ReplacingFileCopy.h"

#include <cstdint>

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

std::wstring::size_type NameStart(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/:");
  return cut == std::wstring::npos ? 0 : cut + 1;
}

// Passes on what CopyFileExW's progress routine hears, a step at a time.
// Wine's copy does not call the routine while it copies: what it has not
// told, the copy's whole size included, is told once the copy is complete.
class CopyListener {
 public:
  explicit CopyListener(const FileSystem::CopiedBytes& progress) : progress_(progress) {}

  static DWORD CALLBACK OnCopied(LARGE_INTEGER fileSize, LARGE_INTEGER transferred, LARGE_INTEGER,
                                 LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE, LPVOID listener) {
    auto& self = *static_cast<CopyListener*>(listener);
    const auto bytes = static_cast<std::uint64_t>(transferred.QuadPart);
    self.size_ = static_cast<std::uint64_t>(fileSize.QuadPart);
    self.sizeKnown_ = true;
    if (bytes - self.told_ >= FileSystem::kCopyProgressStep) self.Tell(bytes);
    return PROGRESS_CONTINUE;
  }

  void Complete(const std::wstring& copy) {
    if (!sizeKnown_) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      if (!GetFileAttributesExW(copy.c_str(), GetFileExInfoStandard, &data)) return;
      size_ = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    if (!toldAny_ || told_ != size_) Tell(size_);
  }

 private:
  // The copy cannot clean up after a listener that throws.
  void Tell(std::uint64_t bytes) noexcept {
    told_ = bytes;
    toldAny_ = true;
    progress_(bytes);
  }

  const FileSystem::CopiedBytes& progress_;
  std::uint64_t size_ = 0;
  bool sizeKnown_ = false;
  std::uint64_t told_ = 0;
  bool toldAny_ = false;
};

// Copies into a new file "~<name>.<number>.tmp" in the target's folder: the
// same volume, so that the final rename moves no bytes. The copy itself
// creates the file (and never overwrites one), so that it takes the
// source's attributes as a fresh copy does.
bool CopyBeside(const std::wstring& from, const std::wstring& target, std::wstring& temporary,
                const FileSystem::CopiedBytes& progress) {
  const auto nameStart = NameStart(target);
  const std::wstring prefix = target.substr(0, nameStart) + L"~" + target.substr(nameStart) + L".";
  static unsigned counter = 0;
  const unsigned long long seed = GetTickCount64() ^ (GetCurrentProcessId() * 2654435761ull);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix + std::to_wstring((seed + ++counter) % 100000000u) + L".tmp";
    CopyListener listener(progress);
    if (CopyFileExW(from.c_str(), temporary.c_str(), progress ? &CopyListener::OnCopied : nullptr,
                    &listener, nullptr, COPY_FILE_FAIL_IF_EXISTS)) {
      if (progress) listener.Complete(temporary);
      return true;
    }
    const DWORD error = GetLastError();
    // A failed copy may leave a part of the file under this name.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
  }
  temporary.clear();  // every name was another's
  return false;
}

}  // namespace

bool CopyFileReplacing(const std::wstring& from, const std::wstring& to, bool failIfExists,
                       const FileSystem::CopiedBytes& progress) {
  // Checked before any byte moves; the final rename checks again.
  const DWORD targetAttributes = GetFileAttributesW(to.c_str());
  if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    if (targetAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }

  std::wstring temporary;
  const DWORD replace = failIfExists ? 0 : MOVEFILE_REPLACE_EXISTING;
  const bool copied = CopyBeside(from, to, temporary, progress);
  if (copied && MoveFileExW(temporary.c_str(), to.c_str(), replace | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  const DWORD error = GetLastError();
  if (!temporary.empty()) {
    // The copy took the source's attributes, read-only perhaps.
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
  }
  SetLastError(error);
  return false;
}

}  // namespace updater::platform::win32
