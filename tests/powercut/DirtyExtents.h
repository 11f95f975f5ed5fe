#pragma once

// The bytes written into one file since it was last made durable, as runs
// of bytes over the file's durable contents, the way a page cache holds the
// dirty pages of a file.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace powercut {

class DirtyExtents {
 public:
  void Write(std::uint64_t offset, std::string_view bytes);
  // Forgets every byte at or past size.
  void Truncate(std::uint64_t size);
  // Copies the dirty bytes that fall inside [offset, offset + out.size())
  // over out, leaving the rest of out as it is.
  void CopyOver(std::uint64_t offset, std::span<char> out) const;

  bool Empty() const { return runs_.empty(); }
  void Clear() { runs_.clear(); }
  // Start offset to bytes; the runs neither overlap nor touch.
  const std::map<std::uint64_t, std::string>& Runs() const { return runs_; }

 private:
  std::map<std::uint64_t, std::string> runs_;
};

}  // namespace powercut
