/*
 * Draws, throttles and removes a single status line, using drawnInStep_ for the throttle and
 * onScreen_ to know whether there is anything to clear.
 */
#include "cli/ProgressLine.h"

namespace updater::cli {

namespace {

constexpr const char* kClearToLineEnd = "\x1b[K";

// UTF-8 continuation bytes have the form 10xxxxxx; other bytes start a character.
bool StartsCodePoint(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

std::string FitColumns(const std::string& utf8, std::size_t columns) {
  std::size_t seen = 0;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    if (!StartsCodePoint(utf8[at])) continue;
    // Cuts before the first character too many: "abc" with 2 columns stops at "c" and gives "ab".
    if (seen++ == columns) return utf8.substr(0, at);
  }
  return utf8;
}

ProgressLine::ProgressLine(bool onTerminal, platform::Clock& clock, Writer write)
    : onTerminal_(onTerminal), clock_(clock), write_(std::move(write)) {}

void ProgressLine::Show(const std::string& text) {
  if (!onTerminal_) return;
  text_ = FitColumns(text, kMaxColumns);
  if (!drawnInStep_ || clock_.MonotonicMs() - lastDrawMs_ >= kRedrawMs) Draw();
}

void ProgressLine::Hide() {
  if (!onScreen_) return;
  write_(std::string("\r") + kClearToLineEnd);
  onScreen_ = false;
}

void ProgressLine::End() {
  Hide();
  drawnInStep_ = false;
  text_.clear();
}

void ProgressLine::Draw() {
  write_("\r" + text_ + kClearToLineEnd);
  lastDrawMs_ = clock_.MonotonicMs();
  drawnInStep_ = true;
  onScreen_ = true;
}

}  // namespace updater::cli
