#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace updater::platform::sim {

// A clock that stands still until the program sleeps. Sleep returns at once
// but is recorded, and moves the local time and the monotonic counter on by
// the time slept (at least 1 ms, so that polling with a wait hint of 0
// still advances). It starts at 5 March 2024 09:07:03.000.
class SimClock : public Clock {
 public:
  void SetNow(const LocalTime& time) { now_ = time; }
  // Windows picture formats: d dd M MM yy yyyy h hh H HH m mm s ss t tt,
  // text in single quotes. The defaults are the Russian ones.
  void SetFormats(const std::string& shortDate, const std::string& longTime);
  const std::vector<std::uint32_t>& Sleeps() const { return sleeps_; }
  std::uint64_t TotalSleptMs() const;

  LocalTime Now() override;
  std::string FormatShortDate(const LocalTime& time) override;
  std::string FormatLongTime(const LocalTime& time) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint64_t MonotonicMs() override;

 private:
  LocalTime now_{2024, 3, 5, 9, 7, 3, 0};
  std::uint64_t monotonicMs_ = 1000;
  std::string shortDate_ = "dd.MM.yyyy";
  std::string longTime_ = "H:mm:ss";
  std::vector<std::uint32_t> sleeps_;
};

// The local time moved on by the milliseconds, across days, months, years.
LocalTime AddMilliseconds(const LocalTime& time, std::uint64_t milliseconds);

// The time written in a Windows date or time picture.
std::string FormatWindowsPicture(const std::string& picture, const LocalTime& time);

}  // namespace updater::platform::sim
