#pragma once

#include "platform/Clock.h"

namespace updater::platform {

// Local time of the machine; the regional formats come from the C library's
// LC_TIME locale as the environment sets it (LANG, LC_ALL, LC_TIME).
class PosixClock : public Clock {
 public:
  PosixClock();

  LocalTime Now() override;
  std::string FormatShortDate(const LocalTime& time) override;
  std::string FormatLongTime(const LocalTime& time) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t MonotonicMs() override;
};

}  // namespace updater::platform
