/*
 * Turns the text written to the control file into a Command, and the current state back into text.
 * ParseCommand takes a garble line whole, because its path may hold blanks, and splits other
 * commands into words that must all be accounted for. FlushCounts keeps one counter per concrete
 * kind and sums them for Any. The table of kind names serves both directions, so a kind is read
 * and shown under the same word.
 */
#include "tests/powercut/ControlCommands.h"

#include <charconv>
#include <utility>
#include <vector>

namespace powercut {
namespace {

// Runs of blanks, tabs and line ends separate words and give no empty ones: " cut  torn\n" yields
// "cut" and "torn". The words are views into text, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    const auto end = text.find_first_of(" \t\n", start);
    words.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    at = end == std::string_view::npos ? text.size() : end;
  }
  return words;
}

// The whole word must be a number from 1 up: "5x" stops before its end, "-1" does not parse as
// unsigned, and a value too large for 64 bits gives an error.
std::optional<std::uint64_t> FlushNumber(std::string_view word) {
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size() || number == 0) return std::nullopt;
  return number;
}

// The status's name of each kind of flush.
constexpr std::pair<FlushKind, std::string_view> kKindNames[] = {
    {FlushKind::File, "file-flushes"},
    {FlushKind::Folder, "folder-flushes"},
    {FlushKind::FileSystem, "filesystem-flushes"},
};

std::optional<FlushKind> KindNamed(std::string_view word) {
  for (const auto& [kind, name] : kKindNames) {
    if (word == name) return kind;
  }
  return std::nullopt;
}

std::string_view NameOf(FlushKind kind) {
  for (const auto& [known, name] : kKindNames) {
    if (known == kind) return name;
  }
  return "flushes";
}

}  // namespace

std::uint64_t FlushCounts::Of(FlushKind kind) const {
  switch (kind) {
    case FlushKind::File: return files;
    case FlushKind::Folder: return folders;
    case FlushKind::FileSystem: return fileSystems;
    case FlushKind::Any: break;
  }
  return Total();
}

void FlushCounts::Add(FlushKind kind) {
  switch (kind) {
    case FlushKind::File: ++files; break;
    case FlushKind::Folder: ++folders; break;
    case FlushKind::FileSystem: ++fileSystems; break;
    // Any is a way of counting, not a flush that happens, so it adds nothing.
    case FlushKind::Any: break;
  }
}

std::optional<Command> ParseCommand(std::string_view text) {
  constexpr std::string_view kGarble = "garble ";
  if (text.starts_with(kGarble)) {
    std::string_view path = text.substr(kGarble.size());
    if (path.ends_with('\n')) path.remove_suffix(1);
    // The shortest path is a slash and one character; after one trailing line end is gone, another
    // line end makes it invalid.
    if (path.size() < 2 || path.front() != '/' || path.find('\n') != std::string_view::npos)
      return std::nullopt;
    return Command{Command::Kind::Garble, false, std::nullopt, std::string(path)};
  }
  const auto words = Words(text);
  if (words.empty()) return std::nullopt;
  // Only a lone trailing "torn" may follow what each command needs.
  const auto tornAfter = [&](std::size_t needed) -> std::optional<bool> {
    if (words.size() == needed) return false;
    if (words.size() == needed + 1 && words[needed] == "torn") return true;
    return std::nullopt;
  };
  if (words[0] == "sync" && words.size() == 1) return Command{Command::Kind::Sync, false, std::nullopt, {}};
  if (words[0] == "cut") {
    const auto torn = tornAfter(1);
    if (!torn) return std::nullopt;
    return Command{Command::Kind::Cut, *torn, std::nullopt, {}};
  }
  if (words[0] == "cut-at" || words[0] == "cut-before") {
    const auto flush = words.size() >= 2 ? FlushNumber(words[1]) : std::nullopt;
    const auto kind = words.size() >= 3 ? KindNamed(words[2]) : std::nullopt;
    // A third word that names no kind has to be "torn". "cut-at 4 folder-flushes" needs 3 words
    // and has 3, so it is not torn; "cut-at 7 torn file-flushes" finds no kind in "torn", needs 2,
    // has 4 and is refused.
    const auto torn = tornAfter(kind ? 3 : 2);
    if (!torn || !flush) return std::nullopt;
    const auto moment = words[0] == "cut-at" ? CutMoment::After : CutMoment::Before;
    return Command{
        Command::Kind::Arm, false, ArmedCut{*flush, moment, *torn, kind.value_or(FlushKind::Any)}, {}};
  }
  return std::nullopt;
}

std::string StatusText(bool frozen, const FlushCounts& counts, const std::optional<ArmedCut>& armed,
                       std::uint64_t garbled) {
  std::string text = std::string("state ") + (frozen ? "frozen" : "running") + "\n";
  text += "flushes " + std::to_string(counts.Total()) + "\n";
  text += "file-flushes " + std::to_string(counts.files) + "\n";
  text += "folder-flushes " + std::to_string(counts.folders) + "\n";
  text += "filesystem-flushes " + std::to_string(counts.fileSystems) + "\n";
  text += "armed ";
  if (armed) {
    text += armed->moment == CutMoment::After ? "cut-at " : "cut-before ";
    text += std::to_string(armed->flush);
    // Any is left out, so the armed cut reads in the form that ParseCommand takes.
    if (armed->counted != FlushKind::Any) text += " " + std::string(NameOf(armed->counted));
    if (armed->torn) text += " torn";
  } else {
    text += "none";
  }
  return text + "\ngarbled " + std::to_string(garbled) + "\n";
}

}  // namespace powercut
