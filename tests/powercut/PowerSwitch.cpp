// The cut itself, the armed cut and the status the control file shows.
#include <unistd.h>

#include "tests/powercut/BackingTree.h"
#include "tests/powercut/CutFileSystem.h"
#include "tests/powercut/FsError.h"

namespace powercut {

void CutFileSystem::Cut(bool torn) {
  if (frozen_) return;
  if (torn) WriteTornHalf();
  // Objects flushed under no durable name are what a crash frees.
  close(orphansFd_);
  orphansFd_ = -1;
  RemoveTreeAt(root_->backingFd, kOrphansName);
  frozen_ = true;
  armed_.reset();
}

void CutFileSystem::WriteTornHalf() {
  // The latest write that no flush has made durable reaches its file's
  // durable contents in part, as a page the disk had begun to write.
  Node* latest = nullptr;
  for (const auto& [id, node] : nodes_) {
    if (node->lastWrite && (latest == nullptr || node->lastWrite->sequence > latest->lastWrite->sequence)) {
      latest = node.get();
    }
  }
  if (latest == nullptr || !latest->HasBacking()) return;
  const LastWrite& write = *latest->lastWrite;
  WriteAllAt(BackingFile(*latest), write.firstHalf, write.offset);
}

void CutFileSystem::Arm(const ArmedCut& cut) {
  if (frozen_) throw FsError{EIO};
  // A flush already past can no longer be cut at.
  if (cut.flush <= counts_.Of(cut.counted)) throw FsError{EINVAL};
  armed_ = cut;
}

void CutFileSystem::Garble(const char* path) {
  if (frozen_) throw FsError{EIO};
  Node& node = Find(path);
  if (node.kind == NodeKind::Folder) throw FsError{EISDIR};
  if (node.kind != NodeKind::File) throw FsError{EINVAL};
  node.garbleNext = true;
}

void CutFileSystem::GarbleOnTheWay(Node& node, int fd) {
  // The first byte written through: the one the write-through itself carries.
  const auto& [offset, bytes] = *node.dirty.Runs().begin();
  const char bad = static_cast<char>(~bytes.front());
  WriteAllAt(fd, std::string_view(&bad, 1), offset);
  node.garbleNext = false;
  ++garbled_;
}

std::string CutFileSystem::Status() const { return StatusText(frozen_, counts_, armed_, garbled_); }

}  // namespace powercut
