#pragma once

#include <string>

namespace updater {

// Where the log shows its lines: the window's log pane, or a console.
class LogPane {
 public:
  virtual ~LogPane() = default;
  virtual void AddLine(const std::string& text) = 0;
};

}  // namespace updater
