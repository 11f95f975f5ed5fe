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

struct ArmedCut {
  std::uint64_t flush;  // counted from 1 over every kind of flush
  CutMoment moment;
  bool torn;
};

struct FlushCounts {
  std::uint64_t files = 0;        // fsync and fdatasync of files
  std::uint64_t folders = 0;      // fsync of folders
  std::uint64_t fileSystems = 0;  // "sync": the whole file system, as syncfs flushes it
  std::uint64_t Total() const { return files + folders + fileSystems; }
};

struct Command {
  enum class Kind { Cut, Arm, Sync } kind;
  bool torn = false;             // Cut
  std::optional<ArmedCut> arm;   // Arm
};

// "cut [torn]", "cut-at N [torn]", "cut-before N [torn]", "sync"; a
// trailing newline is allowed. Nothing for anything else.
std::optional<Command> ParseCommand(std::string_view text);

// "state running|frozen", the flush counts and the armed cut, one
// "key value" per line.
std::string StatusText(bool frozen, const FlushCounts& counts, const std::optional<ArmedCut>& armed);

}  // namespace powercut
