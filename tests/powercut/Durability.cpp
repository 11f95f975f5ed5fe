// The durable state: flushes write the volatile state of a file or of a
// folder's entries through to the backing folder, which holds nothing else.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>

#include "tests/powercut/BackingTree.h"
#include "tests/powercut/CutFileSystem.h"
#include "tests/powercut/FsError.h"

namespace powercut {
namespace {

constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string OrphanName(const Node& node) { return std::to_string(node.id); }

// Whether folder's backing lies at or below ancestor's in the backing tree.
bool DurablyWithin(const Node& folder, const Node& ancestor) {
  for (const Node* at = &folder; at != nullptr;
       at = at->orphaned || at->durableNames.empty() ? nullptr : at->durableNames.front().folder) {
    if (at == &ancestor) return true;
  }
  return false;
}

}  // namespace

template <class Action>
void CutFileSystem::CountedFlush(FlushKind kind, Action action) {
  if (frozen_) throw FsError{EIO};
  counts_.Add(kind);
  const bool counted = armed_ && (armed_->counted == FlushKind::Any || armed_->counted == kind);
  if (!counted || armed_->flush != counts_.Of(armed_->counted)) {
    action();
    return;
  }
  const ArmedCut cut = *armed_;
  if (cut.moment == CutMoment::Before) {
    Cut(cut.torn);
    throw FsError{EIO};
  }
  action();
  Cut(cut.torn);
}

void CutFileSystem::FlushFile(Node& node) {
  CountedFlush(FlushKind::File, [&] { WriteFileThrough(node, true); });
}

void CutFileSystem::FlushFolder(Node& folder) {
  CountedFlush(FlushKind::Folder, [&] { WriteFolderThrough(folder, true); });
}

void CutFileSystem::Sync() {
  CountedFlush(FlushKind::FileSystem, [&] { WriteEverythingThrough(); });
}

void CutFileSystem::Unmounted() {
  if (frozen_) return;
  WriteEverythingThrough();
  RemoveTreeAt(root_->backingFd, kOrphansName);
}

void CutFileSystem::WriteEverythingThrough() {
  // Folders from the top down, so that each new entry is made in place
  // rather than in the orphans folder first; then the files' data; then one
  // flush of the backing file system for all of it.
  std::deque<Node*> folders{root_};
  std::vector<Node*> files;
  while (!folders.empty()) {
    Node& folder = *folders.front();
    folders.pop_front();
    if (folder.unflushed) WriteFolderThrough(folder, false);
    for (const auto& [name, node] : folder.entries) {
      if (node->kind == NodeKind::Folder) folders.push_back(node);
      if (node->kind == NodeKind::File && node->unflushed) files.push_back(node);
    }
  }
  // A file of two names is listed twice; once written it is no longer unflushed.
  for (Node* file : files) {
    if (file->unflushed) WriteFileThrough(*file, false);
  }
  Checked(syncfs(root_->backingFd));
}

void CutFileSystem::WriteFileThrough(Node& node, bool flushBacking) {
  if (node.kind != NodeKind::File) throw FsError{EINVAL};
  EnsureBacking(node);
  const int fd = BackingFile(node);
  // What a truncation hid first, then the dirty runs, then the size.
  struct stat info {};
  Checked(fstat(fd, &info));
  if (static_cast<std::uint64_t>(info.st_size) > node.backingVisible) {
    Checked(ftruncate(fd, static_cast<off_t>(node.backingVisible)));
  }
  for (const auto& [offset, bytes] : node.dirty.Runs()) WriteAllAt(fd, bytes, offset);
  if (node.garbleNext && !node.dirty.Empty()) GarbleOnTheWay(node, fd);
  Checked(ftruncate(fd, static_cast<off_t>(node.size)));
  ApplyAttributes(node, fd);
  if (flushBacking) Checked(fsync(fd));
  node.dirty.Clear();
  node.backingVisible = node.size;
  node.lastWrite.reset();
  node.unflushed = false;
}

void CutFileSystem::WriteFolderThrough(Node& folder, bool flushBacking) {
  if (folder.kind != NodeKind::Folder) throw FsError{ENOTDIR};
  EnsureBacking(folder);
  std::vector<std::string> gone;
  for (const auto& [name, node] : folder.durableEntries) {
    const auto now = folder.entries.find(name);
    if (now == folder.entries.end() || now->second != node) gone.push_back(name);
  }
  for (const auto& name : gone) RemoveDurableEntry(folder, name);
  for (const auto& [name, node] : folder.entries) {
    const auto durable = folder.durableEntries.find(name);
    if (durable == folder.durableEntries.end()) AddDurableEntry(folder, name, *node);
  }
  ApplyAttributes(folder, folder.backingFd);
  if (flushBacking) Checked(fsync(folder.backingFd));
  folder.unflushed = false;
}

void CutFileSystem::ApplyAttributes(Node& node, int fd) {
  // The owner first: a change of owner clears the set-ID bits.
  Checked(fchown(fd, node.owner, node.group));
  Checked(fchmod(fd, node.permissions));
  const timespec times[2] = {node.accessed, node.modified};
  Checked(futimens(fd, times));
}

void CutFileSystem::EnsureBacking(Node& node) {
  if (node.HasBacking()) return;
  CreateBacking(orphansFd_, OrphanName(node), node);
  node.orphaned = true;
}

void CutFileSystem::CreateBacking(int folderFd, const std::string& name, Node& node) {
  const char* at = name.c_str();
  switch (node.kind) {
    case NodeKind::File:
      // Empty: data that was never flushed is not durable with the name.
      node.backingFd = Checked(
          openat(folderFd, at, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      ApplyAttributes(node, node.backingFd);
      break;
    case NodeKind::Folder:
      Checked(mkdirat(folderFd, at, 0700));
      node.backingFd = Checked(openat(folderFd, at, kFolderOpenFlags));
      ApplyAttributes(node, node.backingFd);
      break;
    case NodeKind::Link: {
      Checked(symlinkat(node.linkTarget.c_str(), folderFd, at));
      Checked(fchownat(folderFd, at, node.owner, node.group, AT_SYMLINK_NOFOLLOW));
      const timespec times[2] = {node.accessed, node.modified};
      Checked(utimensat(folderFd, at, times, AT_SYMLINK_NOFOLLOW));
      break;
    }
  }
}

int CutFileSystem::BackingFile(Node& node) {
  if (node.backingFd >= 0) return node.backingFd;
  const bool named = !node.orphaned;
  const int folderFd = named ? node.durableNames.front().folder->backingFd : orphansFd_;
  const std::string name = named ? node.durableNames.front().name : OrphanName(node);
  node.backingFd = Checked(openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  return node.backingFd;
}

void CutFileSystem::AddDurableEntry(Node& folder, const std::string& name, Node& node) {
  if (node.orphaned) {
    Checked(renameat(orphansFd_, OrphanName(node).c_str(), folder.backingFd, name.c_str()));
    node.orphaned = false;
  } else if (!node.HasBacking()) {
    CreateBacking(folder.backingFd, name, node);
  } else {
    // A durable name that no longer names the node now is the source of the
    // rename that brought it here: the backing object moves, so that the
    // rename is durable in both folders at once.
    const auto stale = std::find_if(node.durableNames.begin(), node.durableNames.end(),
                                    [&](const EntryName& at) {
                                      const auto now = at.folder->entries.find(at.name);
                                      return now == at.folder->entries.end() || now->second != &node;
                                    });
    if (stale != node.durableNames.end()) {
      // A folder moved below one of its own durable descendants: that one
      // leaves the backing tree for the orphans folder first.
      if (node.kind == NodeKind::Folder && DurablyWithin(folder, node)) {
        const EntryName parent = folder.durableNames.front();
        Orphan(folder, *parent.folder, parent.name);
      }
      Checked(renameat(stale->folder->backingFd, stale->name.c_str(), folder.backingFd, name.c_str()));
      stale->folder->durableEntries.erase(stale->name);
      node.durableNames.erase(stale);
    } else {
      // Every durable name still holds: this one is a new hard link.
      const EntryName& existing = node.durableNames.front();
      Checked(linkat(existing.folder->backingFd, existing.name.c_str(), folder.backingFd, name.c_str(), 0));
    }
  }
  folder.durableEntries[name] = &node;
  node.durableNames.push_back({&folder, name});
}

void CutFileSystem::RemoveDurableEntry(Node& folder, const std::string& name) {
  Node& node = *folder.durableEntries.at(name);
  if (node.durableNames.size() > 1) {
    Checked(unlinkat(folder.backingFd, name.c_str(), 0));
    folder.durableEntries.erase(name);
    node.durableNames.erase(
        std::find(node.durableNames.begin(), node.durableNames.end(), EntryName{&folder, name}));
    return;
  }
  if (node.Alive()) {
    // Still in use: kept for a later flush that names it again.
    Orphan(node, folder, name);
    return;
  }
  folder.durableEntries.erase(name);
  node.durableNames.clear();
  DiscardBacking(node, folder.backingFd, name);
  Forget(node);
}

void CutFileSystem::Orphan(Node& node, Node& folder, const std::string& name) {
  Checked(renameat(folder.backingFd, name.c_str(), orphansFd_, OrphanName(node).c_str()));
  folder.durableEntries.erase(name);
  node.durableNames.clear();
  node.orphaned = true;
}

void CutFileSystem::DropOrphan(Node& node) {
  node.orphaned = false;
  DiscardBacking(node, orphansFd_, OrphanName(node));
}

void CutFileSystem::DiscardBacking(Node& node, int folderFd, const std::string& name) {
  if (node.kind == NodeKind::Folder) {
    // What the folder still holds durably goes with it, but for nodes that
    // are still in use elsewhere, which move to the orphans folder.
    std::vector<std::string> held;
    for (const auto& [entry, child] : node.durableEntries) held.push_back(entry);
    for (const auto& entry : held) RemoveDurableEntry(node, entry);
  }
  if (node.backingFd >= 0) close(node.backingFd);
  node.backingFd = -1;
  Checked(unlinkat(folderFd, name.c_str(), node.kind == NodeKind::Folder ? AT_REMOVEDIR : 0));
}

}  // namespace powercut
