#pragma once

#include <cstdint>

#include "platform/Env.h"

namespace updater {

// While it lives, the system shows no boxes for critical errors (a drive
// without a medium met while browsing); the mode it found is restored on
// every way out, a failing dialog included.
class CriticalErrorBoxesOff {
 public:
  explicit CriticalErrorBoxesOff(platform::Env& env)
      : processes_(env.processes), previous_(processes_.SetErrorMode(platform::kFailCriticalErrors)) {}
  ~CriticalErrorBoxesOff() { processes_.SetErrorMode(previous_); }
  CriticalErrorBoxesOff(const CriticalErrorBoxesOff&) = delete;
  CriticalErrorBoxesOff& operator=(const CriticalErrorBoxesOff&) = delete;

 private:
  platform::Processes& processes_;
  const std::uint32_t previous_;
};

}  // namespace updater
