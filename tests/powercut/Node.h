#pragma once

// One file, folder or symbolic link of the mounted file system, in two
// states at once: as programs see it now (the volatile state, which a power
// cut loses), and as the backing folder holds it (the durable state, which
// only a flush changes).

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/powercut/DirtyExtents.h"

namespace powercut {

enum class NodeKind { File, Folder, Link };

struct Node;

// A folder's entry that names a node.
struct EntryName {
  Node* folder;
  std::string name;
  bool operator==(const EntryName&) const = default;
};

// The most recent write into a file since it was last made durable, kept
// for a torn cut: its offset and the first half of its bytes.
struct LastWrite {
  std::uint64_t sequence;
  std::uint64_t offset;
  std::string firstHalf;
};

struct Node {
  std::uint64_t id = 0;
  NodeKind kind = NodeKind::File;
  mode_t permissions = 0;  // the mode's low 12 bits
  uid_t owner = 0;
  gid_t group = 0;
  timespec accessed{};
  timespec modified{};
  timespec changed{};

  // --- now ---
  // The entries that name it (a folder has at most one; the root none).
  std::vector<EntryName> names;
  std::map<std::string, Node*> entries;  // folders
  std::string linkTarget;                // links
  std::uint64_t size = 0;                // files
  DirtyExtents dirty;                    // files: written, not yet durable
  // Files: the bytes of the backing file that still show through; every
  // truncation since the last flush hides what lay beyond it.
  std::uint64_t backingVisible = 0;
  std::optional<LastWrite> lastWrite;  // files
  // Files: marked by the garble command, so that the next write-through
  // that carries data changes its first byte on the way.
  bool garbleNext = false;
  int openHandles = 0;
  // Anything above differs from the backing object.
  bool unflushed = false;

  // --- durable: what the backing folder holds ---
  std::vector<EntryName> durableNames;
  std::map<std::string, Node*> durableEntries;  // folders
  // The backing object lies in the orphans folder under the node's id: made
  // durable by a flush of its own, but named by no durable folder entry.
  bool orphaned = false;
  // Folders: the backing folder, open for reading; files: the backing file,
  // open for reading and writing once needed; -1 when not open.
  int backingFd = -1;

  bool IsRoot() const { return id == 1; }
  bool HasBacking() const { return IsRoot() || orphaned || !durableNames.empty(); }
  // Still reachable by a program: named, or held open.
  bool Alive() const { return IsRoot() || !names.empty() || openHandles > 0; }
};

}  // namespace powercut
