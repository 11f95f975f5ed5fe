/*
 * Keeps the written bytes as an ordered map of runs. A write joins every run that it overlaps or
 * touches into one, so the runs stay apart. Truncation and reading rely on that: at most one run
 * crosses a new size, and at most one run that starts before a window reaches into it.
 */
#include "tests/powercut/DirtyExtents.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace powercut {

void DirtyExtents::Write(std::uint64_t offset, std::string_view bytes) {
  if (bytes.empty()) return;
  const std::uint64_t end = offset + bytes.size();
  // The first run that overlaps or touches the new bytes.
  auto first = runs_.upper_bound(offset);
  if (first != runs_.begin()) {
    const auto before = std::prev(first);
    if (before->first + before->second.size() >= offset) first = before;
  }
  // The range [first, last) takes in a run that starts exactly at end, so touching runs join too.
  auto last = first;
  while (last != runs_.end() && last->first <= end) ++last;
  if (first == last) {
    runs_.emplace(offset, std::string(bytes));
    return;
  }
  const std::uint64_t mergedEnd = std::max(end, std::prev(last)->first + std::prev(last)->second.size());
  if (first->first <= offset) {
    // Grown in place, so that a file written front to back appends to one
    // run instead of copying it again at every write.
    std::string& merged = first->second;
    const std::uint64_t start = first->first;
    merged.resize(mergedEnd - start);
    for (auto run = std::next(first); run != last; ++run) {
      std::memcpy(merged.data() + (run->first - start), run->second.data(), run->second.size());
    }
    // Copied after the old runs, so that the newest bytes win where they overlap.
    std::memcpy(merged.data() + (offset - start), bytes.data(), bytes.size());
    runs_.erase(std::next(first), last);
    return;
  }
  std::string merged(mergedEnd - offset, '\0');
  for (auto run = first; run != last; ++run) {
    std::memcpy(merged.data() + (run->first - offset), run->second.data(), run->second.size());
  }
  std::memcpy(merged.data(), bytes.data(), bytes.size());
  runs_.erase(first, last);
  runs_.emplace(offset, std::move(merged));
}

void DirtyExtents::Truncate(std::uint64_t size) {
  runs_.erase(runs_.lower_bound(size), runs_.end());
  if (runs_.empty()) return;
  auto& [start, bytes] = *std::prev(runs_.end());
  // The start is below size here, so the cut run keeps at least one byte and no empty run is left.
  if (start + bytes.size() > size) bytes.resize(size - start);
}

void DirtyExtents::CopyOver(std::uint64_t offset, std::span<char> out) const {
  const std::uint64_t end = offset + out.size();
  auto run = runs_.upper_bound(offset);
  if (run != runs_.begin()) --run;
  for (; run != runs_.end() && run->first < end; ++run) {
    const std::uint64_t from = std::max(offset, run->first);
    const std::uint64_t to = std::min(end, run->first + run->second.size());
    // The run stepped back to may end at or before offset; without this check, to - from would
    // wrap around.
    if (from >= to) continue;
    std::memcpy(out.data() + (from - offset), run->second.data() + (from - run->first), to - from);
  }
}

}  // namespace powercut
