#pragma once
// The one line on a terminal that shows how far a long step has come. It is
// redrawn in place (carriage return, text, rest of the line cleared) at most
// four times a second, so a fast step does not flood a slow terminal. Other
// output takes it away first; the next report draws it again. Without a
// terminal nothing is ever written.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Clock.h"

namespace updater::cli {

class ProgressLine {
 public:
  static constexpr std::uint64_t kRedrawMs = 250;
  // Wider lines would wrap, and a wrapped line cannot be redrawn in place.
  static constexpr std::size_t kMaxColumns = 79;

  using Writer = std::function<void(const std::string&)>;
  ProgressLine(bool onTerminal, platform::Clock& clock, Writer write);

  // The line's new text: drawn now when nothing was drawn in this step yet
  // or the last drawing is kRedrawMs old; otherwise kept for later.
  void Show(const std::string& text);
  // Takes the line off the screen before other output.
  void Hide();
  // The step ended: the line goes, and the next step's first text is
  // drawn at once.
  void End();

 private:
  void Draw();

  bool onTerminal_;
  platform::Clock& clock_;
  Writer write_;
  std::string text_;
  bool drawnInStep_ = false;
  bool onScreen_ = false;
  std::uint64_t lastDrawMs_ = 0;
};

// The text cut to at most columns characters (UTF-8 code points).
std::string FitColumns(const std::string& utf8, std::size_t columns);

}  // namespace updater::cli
