#pragma once

// A file system over a backing folder that keeps every change in memory
// until a flush makes it durable, so that a power cut can be simulated:
//
// - a file's data, size, mode, owner and times reach its backing file at
//   its fsync or fdatasync;
// - a folder's entries (created, removed, renamed, linked names) reach its
//   backing folder at the folder's fsync. A rename between two folders is
//   one change: the flush of either folder moves the backing object;
// - a folder entry made durable for a file that was never flushed names an
//   empty file, as a file system with delayed allocation leaves it;
// - "sync" makes everything durable, as syncfs does on a disk.
//
// Programs see the volatile state. A cut drops it: the backing folder then
// holds exactly what was flushed, and the file system stays frozen (every
// call fails with EIO) until it is unmounted. A clean unmount makes
// everything durable, as an unmount writes back a disk's cache.
//
// Callers hold Mutex() around every call; FsError reports failures.

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "tests/powercut/ControlCommands.h"
#include "tests/powercut/Node.h"

namespace powercut {

// Names the mount keeps for itself at its top.
inline constexpr const char* kControlName = ".powercut-control";
// In the backing folder: objects made durable by their own flush whose
// names are not durable yet. A cut removes them, as a crash frees them.
inline constexpr const char* kOrphansName = ".powercut-orphans";

struct Caller {
  uid_t uid;
  gid_t gid;
};

class CutFileSystem {
 public:
  // Reads the backing folder's tree; its state is the durable one.
  explicit CutFileSystem(const std::string& backingFolder);
  ~CutFileSystem();
  CutFileSystem(const CutFileSystem&) = delete;
  CutFileSystem& operator=(const CutFileSystem&) = delete;

  std::mutex& Mutex() { return mutex_; }

  // --- what programs see ---
  Node& Find(const char* path);
  struct stat Attributes(const Node& node) const;
  struct statvfs SpaceOf() const;

  Node& MakeFile(const char* path, mode_t mode, const Caller& caller);
  Node& MakeFolder(const char* path, mode_t mode, const Caller& caller);
  Node& MakeLink(const char* target, const char* path, const Caller& caller);
  void Link(const char* existing, const char* path);
  void Unlink(const char* path);
  void RemoveFolder(const char* path);
  // flags: 0, RENAME_NOREPLACE or RENAME_EXCHANGE.
  void Rename(const char* from, const char* to, unsigned int flags);

  void SetPermissions(Node& node, mode_t mode);
  void SetOwner(Node& node, uid_t owner, gid_t group);
  void SetTimes(Node& node, const timespec times[2]);
  void Truncate(Node& node, std::uint64_t size);

  void Opened(Node& node);
  void Closed(Node& node);
  std::size_t Read(Node& node, char* buffer, std::size_t size, std::uint64_t offset);
  void Write(Node& node, const char* bytes, std::size_t size, std::uint64_t offset);

  // --- durability ---
  void FlushFile(Node& node);
  void FlushFolder(Node& node);
  void Sync();
  // A clean unmount: everything becomes durable, unless a cut froze it.
  void Unmounted();

  // --- the power switch ---
  bool Frozen() const { return frozen_; }
  void Cut(bool torn);
  void Arm(const ArmedCut& cut);
  // The next write-through of the file's data changes its first byte on the
  // way to the backing file, as a disk that garbles a write. What programs
  // read is then the backing file's, but where the kernel's page cache of
  // the mount still holds the good bytes.
  void Garble(const char* path);
  std::string Status() const;

 private:
  Node& AddNode(NodeKind kind);
  Node& NewNode(NodeKind kind, mode_t permissions, const Caller& caller, Node& folder);
  Node& FindFolder(const char* path, std::string& name);
  void Attach(Node& folder, const std::string& name, Node& node);
  void Detach(Node& folder, const std::string& name);
  void Touch(Node& node);
  void Forget(Node& node);

  void LoadFolder(Node& folder, std::unordered_map<ino_t, Node*>& byInode);

  // One counted flush: armed cuts fall before or after it.
  template <class Action>
  void CountedFlush(FlushKind kind, Action action);
  // flushBacking: with an fsync of the backing object; Sync flushes the
  // backing file system once instead.
  void WriteFileThrough(Node& node, bool flushBacking);
  void WriteFolderThrough(Node& folder, bool flushBacking);
  void WriteEverythingThrough();
  void EnsureBacking(Node& node);
  int BackingFile(Node& node);
  void ApplyAttributes(Node& node, int fd);
  void AddDurableEntry(Node& folder, const std::string& name, Node& node);
  void RemoveDurableEntry(Node& folder, const std::string& name);
  void CreateBacking(int folderFd, const std::string& name, Node& node);
  void DiscardBacking(Node& node, int folderFd, const std::string& name);
  void Orphan(Node& node, Node& folder, const std::string& name);
  void DropOrphan(Node& node);
  void WriteTornHalf();
  void GarbleOnTheWay(Node& node, int fd);

  std::mutex mutex_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  std::uint64_t nextId_ = 1;
  std::uint64_t writeSequence_ = 0;
  int orphansFd_ = -1;
  FlushCounts counts_;
  std::optional<ArmedCut> armed_;
  std::uint64_t garbled_ = 0;
  bool frozen_ = false;
};

}  // namespace powercut
