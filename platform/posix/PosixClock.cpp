#include "platform/posix/PosixClock.h"

#include <chrono>
#include <clocale>
#include <ctime>
#include <thread>

namespace updater::platform {
namespace {

std::tm ToTm(const LocalTime& time) {
  std::tm tm{};
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  tm.tm_isdst = -1;
  // mktime fills the weekday and year day, which some locales' %x shows;
  // it works on a copy so that the given fields are printed unchanged.
  std::tm normalized = tm;
  if (std::mktime(&normalized) != static_cast<std::time_t>(-1)) {
    tm.tm_wday = normalized.tm_wday;
    tm.tm_yday = normalized.tm_yday;
  }
  return tm;
}

std::string Format(const char* pattern, const LocalTime& time) {
  const std::tm tm = ToTm(time);
  char buffer[128];
  const std::size_t length = std::strftime(buffer, sizeof buffer, pattern, &tm);
  return std::string(buffer, length);
}

}  // namespace

PosixClock::PosixClock() {
  // Only the time category follows the machine's settings: numbers and
  // character classes stay in the C locale the rest of the program expects.
  std::setlocale(LC_TIME, "");
}

LocalTime PosixClock::Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  const auto sinceEpoch = now.time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch) -
                  std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  LocalTime time;
  time.year = tm.tm_year + 1900;
  time.month = tm.tm_mon + 1;
  time.day = tm.tm_mday;
  time.hour = tm.tm_hour;
  time.minute = tm.tm_min;
  time.second = tm.tm_sec;
  time.millisecond = static_cast<int>(ms.count());
  return time;
}

std::string PosixClock::FormatShortDate(const LocalTime& time) { return Format("%x", time); }

std::string PosixClock::FormatLongTime(const LocalTime& time) { return Format("%X", time); }

void PosixClock::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t PosixClock::MonotonicMs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace updater::platform
