// A file's data as programs see it: the backing file's bytes that still
// show through, with the dirty runs over them.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tests/powercut/CutFileSystem.h"
#include "tests/powercut/Clock.h"
#include "tests/powercut/FsError.h"

namespace powercut {
std::size_t CutFileSystem::Read(Node& node, char* buffer, std::size_t size, std::uint64_t offset) {
  if (offset >= node.size) return 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, node.size - offset));
  // Bytes that neither source fills must read as zeros. In a 10-byte file with backingVisible 4
  // and a dirty run at 8, a read gives 4 backing bytes, 4 zeros and 2 dirty bytes.
  std::memset(buffer, 0, size);
  if (offset < node.backingVisible) {
    const int fd = BackingFile(node);
    const auto wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, node.backingVisible - offset));
    for (std::size_t done = 0; done < wanted;) {
      const ssize_t got = pread(fd, buffer + done, wanted - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw FsError{errno};
      if (got == 0) break;  // the rest reads as zeros, as a hole does
      done += static_cast<std::size_t>(got);
    }
  }
  // The dirty runs go on last because they are newer than the backing bytes beneath them.
  node.dirty.CopyOver(offset, {buffer, size});
  return size;
}

void CutFileSystem::Write(Node& node, const char* bytes, std::size_t size, std::uint64_t offset) {
  node.dirty.Write(offset, {bytes, size});
  node.size = std::max(node.size, offset + size);
  node.modified = node.changed = Now();
  node.unflushed = true;
  // The sequence is counted across the file system, so the last writes of different files can be
  // ordered. Half of an odd size rounds down: one byte leaves an empty half.
  node.lastWrite = LastWrite{++writeSequence_, offset, std::string(bytes, size / 2)};
}

void CutFileSystem::Truncate(Node& node, std::uint64_t size) {
  if (node.kind == NodeKind::Folder) throw FsError{EISDIR};
  if (node.kind != NodeKind::File) throw FsError{EINVAL};
  node.size = size;
  node.dirty.Truncate(size);
  // This may only shrink here: growing the file again must not uncover backing bytes that an
  // earlier truncation hid.
  node.backingVisible = std::min(node.backingVisible, size);
  node.modified = node.changed = Now();
  node.unflushed = true;
}

}  // namespace powercut
