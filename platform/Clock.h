#pragma once

#include <cstdint>
#include <string>

namespace updater::platform {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Time, regional formats and sleeping.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual LocalTime Now() = 0;
  // The date in the machine's regional short date format.
  virtual std::string FormatShortDate(const LocalTime& time) = 0;
  // The time in the machine's regional long time format.
  virtual std::string FormatLongTime(const LocalTime& time) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // Milliseconds from an arbitrary start; never goes back.
  virtual std::uint64_t MonotonicMs() = 0;
};

}  // namespace updater::platform
