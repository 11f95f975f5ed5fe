#pragma once

// The commands that the control file of the mount takes, one per write, and
// the status text that reading it gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace powercut {

// Where an armed cut falls around the flush it waits for.
enum class CutMoment { Before, After };

// Which flushes an armed cut counts: all of them, or one kind, so that a
// harness can cut at a program's own folder flushes while a database
// server flushes its file thousands of times around them.
enum class FlushKind { Any, File, Folder, FileSystem };

struct ArmedCut {
  std::uint64_t flush;  // counted from 1
  CutMoment moment;
  bool torn;
  FlushKind counted = FlushKind::Any;
};

struct FlushCounts {
  std::uint64_t files = 0;        // fsync and fdatasync of files
  std::uint64_t folders = 0;      // fsync of folders
  std::uint64_t fileSystems = 0;  // "sync": the whole file system, as syncfs flushes it
  std::uint64_t Total() const { return files + folders + fileSystems; }
  std::uint64_t Of(FlushKind kind) const;
  void Add(FlushKind kind);
};

struct Command {
  enum class Kind { Cut, Arm, Sync, Garble } kind;
  bool torn = false;            // Cut
  std::optional<ArmedCut> arm;  // Arm
  std::string path;             // Garble: the file, from the mount's top ("/a/b")
};

// "cut [torn]", "cut-at N [KIND] [torn]", "cut-before N [KIND] [torn]",
// "sync", where KIND is file-flushes, folder-flushes or filesystem-flushes
// (the status's names), and "garble PATH", where the rest of the line is
// the path (blanks and all); a trailing newline is allowed. Nothing for
// anything else.
std::optional<Command> ParseCommand(std::string_view text);

// "state running|frozen", the flush counts, the armed cut and the bytes
// garbled so far, one "key value" per line.
std::string StatusText(bool frozen, const FlushCounts& counts, const std::optional<ArmedCut>& armed,
                       std::uint64_t garbled);

}  // namespace powercut
