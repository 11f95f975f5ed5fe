// The volatile state: the tree as programs see it, loaded from the backing
// folder at the start and changed in memory only.
#include "tests/powercut/CutFileSystem.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "tests/powercut/BackingTree.h"
#include "tests/powercut/Clock.h"
#include "tests/powercut/FsError.h"

namespace powercut {
namespace {

// Copies what stat gives for all kinds of node. The mask keeps the permission bits with the set-ID
// and sticky bits and drops the type, which kind holds; the size is left to the caller.
void TakeAttributes(Node& node, const struct stat& info) {
  node.permissions = info.st_mode & 07777;
  node.owner = info.st_uid;
  node.group = info.st_gid;
  node.accessed = info.st_atim;
  node.modified = info.st_mtim;
  node.changed = info.st_ctim;
}

// The name must be in the list: erasing the end that find gives for a missing one is undefined.
void EraseName(std::vector<EntryName>& names, const EntryName& name) {
  names.erase(std::find(names.begin(), names.end(), name));
}

// Whether folder lies at or below ancestor now.
bool IsWithin(const Node& folder, const Node& ancestor) {
  // Climbs by the first name, which is enough because a folder has at most one: Link refuses
  // folders. The root has no name, so the climb ends there.
  for (const Node* at = &folder; at != nullptr;
       at = at->names.empty() ? nullptr : at->names.front().folder) {
    if (at == &ancestor) return true;
  }
  return false;
}

}  // namespace

CutFileSystem::CutFileSystem(const std::string& backingFolder) {
  const int rootFd = Checked(open(backingFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto root = std::make_unique<Node>();
  // The root takes the starting value of nextId_; AddNode increments before use, so later ids
  // differ from it.
  root->id = nextId_;
  root->kind = NodeKind::Folder;
  root->backingFd = rootFd;
  root_ = root.get();
  nodes_.emplace(root->id, std::move(root));
  struct stat info {};
  Checked(fstat(rootFd, &info));
  TakeAttributes(*root_, info);
  // Orphans left by a mount that ended without a cut or an unmount are what
  // a crash frees.
  RemoveTreeAt(rootFd, kOrphansName);
  Checked(mkdirat(rootFd, kOrphansName, 0700));
  orphansFd_ = Checked(openat(rootFd, kOrphansName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // Needed during the load alone, to bring the names of a hard-linked file together.
  std::unordered_map<ino_t, Node*> byInode;
  LoadFolder(*root_, byInode);
}

CutFileSystem::~CutFileSystem() {
  for (const auto& [id, node] : nodes_) {
    if (node->backingFd >= 0) close(node->backingFd);
  }
  if (orphansFd_ >= 0) close(orphansFd_);
}

// Loads depth first. What is found on the backing folder is by definition durable, so the volatile
// and the durable entries start out equal. The orphans folder is skipped at the root, so programs
// do not see it.
void CutFileSystem::LoadFolder(Node& folder, std::unordered_map<ino_t, Node*>& byInode) {
  ForEachName(folder.backingFd, [&](const std::string& name) {
    if (folder.IsRoot() && name == kOrphansName) return;
    struct stat info {};
    Checked(fstatat(folder.backingFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW));
    Node* node = nullptr;
    if (S_ISREG(info.st_mode)) {
      // Hard links are one file under several names.
      const auto known = byInode.find(info.st_ino);
      if (known != byInode.end()) {
        node = known->second;
      } else {
        node = &AddNode(NodeKind::File);
        node->size = node->backingVisible = static_cast<std::uint64_t>(info.st_size);
        // A file with a single link cannot turn up under a second name, so it need not be
        // remembered.
        if (info.st_nlink > 1) byInode.emplace(info.st_ino, node);
      }
    } else if (S_ISDIR(info.st_mode)) {
      node = &AddNode(NodeKind::Folder);
      node->backingFd = Checked(
          openat(folder.backingFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    } else if (S_ISLNK(info.st_mode)) {
      node = &AddNode(NodeKind::Link);
      char target[PATH_MAX];
      const auto length = Checked(
          static_cast<int>(readlinkat(folder.backingFd, name.c_str(), target, sizeof target)));
      // readlinkat writes no terminating zero, so the length decides where the target ends.
      node->linkTarget.assign(target, static_cast<std::size_t>(length));
    } else {
      return;  // devices, pipes and sockets are not served
    }
    TakeAttributes(*node, info);
    // Entries and names mirror each other, in the volatile pair and in the durable pair; code that
    // changes one side must change the other.
    folder.entries[name] = folder.durableEntries[name] = node;
    node->names.push_back({&folder, name});
    node->durableNames.push_back({&folder, name});
    if (node->kind == NodeKind::Folder) LoadFolder(*node, byInode);
  });
}

// The map owns the node through a pointer, so the returned reference stays valid while the map
// grows, until Forget erases the node.
Node& CutFileSystem::AddNode(NodeKind kind) {
  auto node = std::make_unique<Node>();
  node->id = ++nextId_;
  node->kind = kind;
  Node& added = *node;
  nodes_.emplace(added.id, std::move(node));
  return added;
}

// Walks the volatile entries from the root. "" and "/" give the root, and repeated or trailing
// slashes are skipped, so "/a//b/" finds b in a. Links are not followed: one in the middle of a
// path throws ENOTDIR.
Node& CutFileSystem::Find(const char* path) {
  Node* node = root_;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto start = rest.find_first_not_of('/');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    const auto end = rest.find('/');
    const std::string name(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    if (node->kind != NodeKind::Folder) throw FsError{ENOTDIR};
    const auto entry = node->entries.find(name);
    if (entry == node->entries.end()) throw FsError{ENOENT};
    node = entry->second;
  }
  return *node;
}

// Splits off the last part, which need not exist: "/a/b" gives the folder a and the name "b", and
// "/b" gives the root. A path that ends in a slash has no name and throws EINVAL.
Node& CutFileSystem::FindFolder(const char* path, std::string& name) {
  const std::string_view whole(path);
  const auto slash = whole.find_last_of('/');
  name = std::string(slash == std::string_view::npos ? whole : whole.substr(slash + 1));
  if (name.empty()) throw FsError{EINVAL};
  // The temporary string lives until the end of this full expression, so its c_str stays valid
  // throughout Find.
  Node& folder = Find(slash == std::string_view::npos ? "" : std::string(whole.substr(0, slash)).c_str());
  if (folder.kind != NodeKind::Folder) throw FsError{ENOTDIR};
  return folder;
}

struct stat CutFileSystem::Attributes(const Node& node) const {
  struct stat info {};
  info.st_ino = node.id;
  info.st_uid = node.owner;
  info.st_gid = node.group;
  info.st_atim = node.accessed;
  info.st_mtim = node.modified;
  info.st_ctim = node.changed;
  info.st_blksize = 4096;
  switch (node.kind) {
    case NodeKind::File:
      info.st_mode = S_IFREG | node.permissions;
      info.st_nlink = node.names.size();
      info.st_size = static_cast<off_t>(node.size);
      break;
    case NodeKind::Folder:
      info.st_mode = S_IFDIR | node.permissions;
      // The usual Unix count: a folder's own name and its ".", plus the ".." of each subfolder.
      info.st_nlink = 2 + std::count_if(node.entries.begin(), node.entries.end(), [](const auto& entry) {
                        return entry.second->kind == NodeKind::Folder;
                      });
      info.st_size = 4096;
      break;
    case NodeKind::Link:
      info.st_mode = S_IFLNK | 0777;
      info.st_nlink = node.names.size();
      info.st_size = static_cast<off_t>(node.linkTarget.size());
      break;
  }
  // Rounded up to blocks of 512 bytes: size 0 gives 0, 1 gives 1 and 4096 gives 8.
  info.st_blocks = (info.st_size + 511) / 512;
  return info;
}

struct statvfs CutFileSystem::SpaceOf() const {
  struct statvfs space {};
  Checked(fstatvfs(root_->backingFd, &space));
  return space;
}

// The node is in no folder yet; the caller must Attach it. The folder is needed for its group and
// set-group-ID bit alone.
Node& CutFileSystem::NewNode(NodeKind kind, mode_t permissions, const Caller& caller, Node& folder) {
  Node& node = AddNode(kind);
  node.permissions = permissions & 07777;
  node.owner = caller.uid;
  node.group = caller.gid;
  // A set-group-ID folder hands its group down, and its mark to folders.
  if (folder.permissions & S_ISGID) {
    node.group = folder.group;
    if (kind == NodeKind::Folder) node.permissions |= S_ISGID;
  }
  node.accessed = node.modified = node.changed = Now();
  node.unflushed = true;
  return node;
}

// Changes the volatile tree only; durableEntries and durableNames stay as they are. The name must
// be free, or the node it named would keep a name that no longer leads to it.
void CutFileSystem::Attach(Node& folder, const std::string& name, Node& node) {
  folder.entries[name] = &node;
  node.names.push_back({&folder, name});
  Touch(folder);
}

// The entry must exist. The node may be freed by the end, so callers must not use it afterwards.
void CutFileSystem::Detach(Node& folder, const std::string& name) {
  const auto entry = folder.entries.find(name);
  // Taken before the erase, which makes the iterator invalid.
  Node& node = *entry->second;
  folder.entries.erase(entry);
  EraseName(node.names, {&folder, name});
  node.changed = Now();
  Touch(folder);
  // Comes last, because it may destroy the node.
  Forget(node);
}

void CutFileSystem::Touch(Node& node) {
  node.modified = node.changed = Now();
  node.unflushed = true;
}

// Called whenever a name or an open handle goes away. It does nothing for a node still alive;
// otherwise it drops the unwritten data first and frees the node itself only when no durable entry
// points to it.
void CutFileSystem::Forget(Node& node) {
  // After a cut the backing folder must stay as it was cut.
  if (node.Alive() || frozen_) return;
  node.dirty.Clear();
  node.lastWrite.reset();
  if (node.orphaned) DropOrphan(node);
  // A node that durable entries still name stays until their folders'
  // flushes remove them.
  if (!node.durableNames.empty()) return;
  if (node.backingFd >= 0) close(node.backingFd);
  // Destroys the node, so the reference passed in dangles from here on.
  nodes_.erase(node.id);
}

// The name is checked before the node is made, so a refused call leaves no stray node behind.
// MakeFolder and MakeLink keep the same order.
Node& CutFileSystem::MakeFile(const char* path, mode_t mode, const Caller& caller) {
  std::string name;
  Node& folder = FindFolder(path, name);
  if (folder.entries.contains(name)) throw FsError{EEXIST};
  Node& node = NewNode(NodeKind::File, mode, caller, folder);
  Attach(folder, name, node);
  return node;
}

Node& CutFileSystem::MakeFolder(const char* path, mode_t mode, const Caller& caller) {
  std::string name;
  Node& folder = FindFolder(path, name);
  if (folder.entries.contains(name)) throw FsError{EEXIST};
  Node& node = NewNode(NodeKind::Folder, mode, caller, folder);
  Attach(folder, name, node);
  return node;
}

Node& CutFileSystem::MakeLink(const char* target, const char* path, const Caller& caller) {
  std::string name;
  Node& folder = FindFolder(path, name);
  if (folder.entries.contains(name)) throw FsError{EEXIST};
  Node& node = NewNode(NodeKind::Link, 0777, caller, folder);
  node.linkTarget = target;
  Attach(folder, name, node);
  return node;
}

void CutFileSystem::Link(const char* existing, const char* path) {
  Node& node = Find(existing);
  if (node.kind == NodeKind::Folder) throw FsError{EPERM};
  std::string name;
  Node& folder = FindFolder(path, name);
  if (folder.entries.contains(name)) throw FsError{EEXIST};
  Attach(folder, name, node);
  // Attach stamps the folder but not the node, whose change time moves because its link count did.
  node.changed = Now();
}

void CutFileSystem::Unlink(const char* path) {
  std::string name;
  Node& folder = FindFolder(path, name);
  const auto entry = folder.entries.find(name);
  if (entry == folder.entries.end()) throw FsError{ENOENT};
  if (entry->second->kind == NodeKind::Folder) throw FsError{EISDIR};
  // The file stays reachable through other names or open handles; Detach leaves it to Forget
  // whether anything can be freed.
  Detach(folder, name);
}

void CutFileSystem::RemoveFolder(const char* path) {
  std::string name;
  Node& folder = FindFolder(path, name);
  const auto entry = folder.entries.find(name);
  if (entry == folder.entries.end()) throw FsError{ENOENT};
  if (entry->second->kind != NodeKind::Folder) throw FsError{ENOTDIR};
  // Judged by the volatile entries: a folder emptied in memory can go even if its durable entries
  // still name something.
  if (!entry->second->entries.empty()) throw FsError{ENOTEMPTY};
  Detach(folder, name);
}

// All checks come before the first change, so a refused rename leaves the tree as it was. The two
// flags contradict each other and are refused together, as is any other flag.
void CutFileSystem::Rename(const char* from, const char* to, unsigned int flags) {
  if ((flags & ~(RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0 ||
      flags == (RENAME_NOREPLACE | RENAME_EXCHANGE)) {
    throw FsError{EINVAL};
  }
  std::string fromName, toName;
  Node& fromFolder = FindFolder(from, fromName);
  Node& toFolder = FindFolder(to, toName);
  const auto source = fromFolder.entries.find(fromName);
  if (source == fromFolder.entries.end()) throw FsError{ENOENT};
  Node& moving = *source->second;
  const auto target = toFolder.entries.find(toName);
  Node* replaced = target == toFolder.entries.end() ? nullptr : target->second;
  if ((flags & RENAME_EXCHANGE) && replaced == nullptr) throw FsError{ENOENT};
  if ((flags & RENAME_NOREPLACE) && replaced != nullptr) throw FsError{EEXIST};
  // Two names of one file: POSIX has the rename do nothing.
  if (replaced == &moving) return;
  // Moving "/a" to "/a/b/c" would cut the folder off from the root in a ring of its own.
  if (moving.kind == NodeKind::Folder && IsWithin(toFolder, moving)) throw FsError{EINVAL};
  if (flags & RENAME_EXCHANGE) {
    // An exchange moves the other node too, so the same ring can arise in reverse: exchanging
    // "/a/b/c" with "/a" would put a below itself.
    if (replaced->kind == NodeKind::Folder && IsWithin(fromFolder, *replaced)) throw FsError{EINVAL};
    // No entry is added or erased here, so both iterators stay good, even when the two names are
    // in one folder.
    source->second = replaced;
    target->second = &moving;
    EraseName(moving.names, {&fromFolder, fromName});
    moving.names.push_back({&toFolder, toName});
    EraseName(replaced->names, {&toFolder, toName});
    replaced->names.push_back({&fromFolder, fromName});
    moving.changed = replaced->changed = Now();
    Touch(fromFolder);
    Touch(toFolder);
    return;
  }
  if (replaced != nullptr) {
    if (moving.kind == NodeKind::Folder && replaced->kind != NodeKind::Folder) throw FsError{ENOTDIR};
    if (moving.kind != NodeKind::Folder && replaced->kind == NodeKind::Folder) throw FsError{EISDIR};
    // Only folders have entries, so this lets files and links through. It also protects
    // fromFolder: renaming "/a/b" to "/a" fails here, since a still holds b, and so Detach cannot
    // free the folder being moved from.
    if (!replaced->entries.empty()) throw FsError{ENOTEMPTY};
    // May free the replaced node and ends the life of the target iterator; the steps below go by
    // name and use neither.
    Detach(toFolder, toName);
  }
  fromFolder.entries.erase(fromName);
  EraseName(moving.names, {&fromFolder, fromName});
  toFolder.entries[toName] = &moving;
  moving.names.push_back({&toFolder, toName});
  moving.changed = Now();
  Touch(fromFolder);
  Touch(toFolder);
}

void CutFileSystem::SetPermissions(Node& node, mode_t mode) {
  node.permissions = mode & 07777;
  node.changed = Now();
  node.unflushed = true;
}

void CutFileSystem::SetOwner(Node& node, uid_t owner, gid_t group) {
  // An id of -1 means leave it unchanged, as with chown.
  if (owner != static_cast<uid_t>(-1)) node.owner = owner;
  if (group != static_cast<gid_t>(-1)) node.group = group;
  // As Linux does, and as the backing file's own chown will at the flush.
  if (node.kind == NodeKind::File) {
    node.permissions &= ~S_ISUID;
    // Without group execute the set-group-ID bit stays: 06755 becomes 0755, but 02644 stays 02644.
    if (node.permissions & S_IXGRP) node.permissions &= ~S_ISGID;
  }
  node.changed = Now();
  node.unflushed = true;
}

void CutFileSystem::SetTimes(Node& node, const timespec times[2]) {
  // Read once, so that two UTIME_NOW fields and the change time agree exactly.
  const timespec now = Now();
  const auto take = [&](timespec& field, const timespec& given) {
    if (given.tv_nsec == UTIME_OMIT) return;
    field = given.tv_nsec == UTIME_NOW ? now : given;
  };
  take(node.accessed, times[0]);
  take(node.modified, times[1]);
  // Moves even when both times are UTIME_OMIT.
  node.changed = now;
  node.unflushed = true;
}

// Must be paired with one Closed for each handle.
void CutFileSystem::Opened(Node& node) { ++node.openHandles; }

void CutFileSystem::Closed(Node& node) {
  --node.openHandles;
  // Closing a handle may free a node whose names are gone, so the caller must not touch node after
  // this.
  Forget(node);
}

}  // namespace powercut
