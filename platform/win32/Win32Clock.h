#pragma once

#include "platform/Clock.h"

namespace updater::platform::win32 {

// Local time and the user's regional formats.
class Win32Clock : public Clock {
 public:
  LocalTime Now() override;
  std::string FormatShortDate(const LocalTime& time) override;
  std::string FormatLongTime(const LocalTime& time) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t MonotonicMs() override;
};

}  // namespace updater::platform::win32
