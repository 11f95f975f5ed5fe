// Reading a file in pieces, through the cache or from what the disk holds.
#include <malloc.h>

#include <memory>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

constexpr DWORD kChunk = 1 << 20;
// Reads past the cache (FILE_FLAG_NO_BUFFERING) start and end on the
// volume's sectors and land in memory aligned as the sectors are: 4096
// bytes is a whole number of the sectors of every disk Windows serves, and
// so is the chunk.
constexpr DWORD kSector = 4096;

struct FreeBuffer {
  void operator()(char* buffer) const { _aligned_free(buffer); }
};

}  // namespace

bool Win32FileSystem::ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) {
  const bool fromDisk = from == ReadFrom::Disk;
  const HANDLE file = CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  fromDisk ? FILE_FLAG_NO_BUFFERING : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A buffer no larger than the file needs (to whole sectors), left
  // unfilled: checking a tree of many small files must not fill a megabyte
  // for each of them. One byte more than the file shows its end in one read.
  LARGE_INTEGER fileSize{};
  const DWORD wanted = ::GetFileSizeEx(file, &fileSize) && fileSize.QuadPart >= 0 &&
                               fileSize.QuadPart < static_cast<LONGLONG>(kChunk)
                           ? static_cast<DWORD>(fileSize.QuadPart) + 1
                           : kChunk;
  const DWORD size = (wanted + kSector - 1) / kSector * kSector;
  const std::unique_ptr<char, FreeBuffer> buffer(static_cast<char*>(_aligned_malloc(size, kSector)));
  bool ok = buffer != nullptr;
  if (!ok) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  while (ok) {
    DWORD read = 0;
    if (!::ReadFile(file, buffer.get(), size, &read, nullptr)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    ok = consume(std::string_view(buffer.get(), read));
    // Past the cache a read must start on a sector, which the file's end
    // does not: the short read that reaches it is the last.
    if (fromDisk && read < size) break;
  }
  const DWORD error = GetLastError();
  ::CloseHandle(file);
  SetLastError(error);
  return ok;
}

}  // namespace updater::platform::win32
