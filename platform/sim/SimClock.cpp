/*
 * Keeps a simulated time that moves only by SetNow and Sleep, and writes times in Windows picture
 * formats. Sleep feeds AddMilliseconds, which does the calendar arithmetic, while the two Format
 * methods pass their stored picture to FormatWindowsPicture.
 */
#include "platform/sim/SimClock.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace updater::platform::sim {
namespace {

// Pads with zeros but never cuts: 7 at width 2 gives "07", 12 at width 1 stays "12".
std::string Padded(int number, std::size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The number a picture letter repeated count times stands for.
std::string Field(char letter, std::size_t count, const LocalTime& time) {
  // Hours 0 and 12 both show as 12, and 13 shows as 1.
  const int hour12 = time.hour % 12 == 0 ? 12 : time.hour % 12;
  const std::size_t width = std::min<std::size_t>(count, 2);
  switch (letter) {
    case 'd': return Padded(time.day, width);
    case 'M': return Padded(time.month, width);
    // For 2005, y gives "5", yy gives "05", and three or more letters give "2005".
    case 'y': return count >= 3 ? Padded(time.year, 4) : Padded(time.year % 100, width);
    case 'H': return Padded(time.hour, width);
    case 'h': return Padded(hour12, width);
    case 'm': return Padded(time.minute, width);
    case 's': return Padded(time.second, width);
    case 't': return std::string(time.hour < 12 ? "AM" : "PM").substr(0, width);
    default: return std::string(count, letter);
  }
}

}  // namespace

LocalTime AddMilliseconds(const LocalTime& time, std::uint64_t milliseconds) {
  using namespace std::chrono;
  // The local time is treated as if it were UTC, so no daylight saving shift can occur.
  const sys_days day{year{time.year} / month{static_cast<unsigned>(time.month)} /
                     std::chrono::day{static_cast<unsigned>(time.day)}};
  const auto moved = day + hours{time.hour} + minutes{time.minute} + seconds{time.second} +
                     std::chrono::milliseconds{time.millisecond} + std::chrono::milliseconds{milliseconds};
  // Splits the sum into whole days and a rest below 24 hours. From 31 December 2024 23:59:59.999,
  // one more millisecond gives 1 January 2025 00:00:00.000.
  const auto newDay = floor<days>(moved);
  const year_month_day date{newDay};
  const hh_mm_ss clock{floor<std::chrono::milliseconds>(moved - newDay)};
  LocalTime result;
  result.year = static_cast<int>(date.year());
  result.month = static_cast<int>(static_cast<unsigned>(date.month()));
  result.day = static_cast<int>(static_cast<unsigned>(date.day()));
  result.hour = static_cast<int>(clock.hours().count());
  result.minute = static_cast<int>(clock.minutes().count());
  result.second = static_cast<int>(clock.seconds().count());
  result.millisecond = static_cast<int>(clock.subseconds().count());
  return result;
}

// On 5 March 2024 "dd.MM.yyyy" gives "05.03.2024", and at 09:07:03 "H:mm:ss" gives "9:07:03".
std::string FormatWindowsPicture(const std::string& picture, const LocalTime& time) {
  static const std::string kFieldLetters = "dMyHhmst";
  std::string out;
  for (std::size_t at = 0; at < picture.size();) {
    const char c = picture[at];
    if (c == '\'') {
      const auto end = picture.find('\'', at + 1);
      // A quote that is never closed takes the rest of the picture as text.
      out += picture.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
      at = end == std::string::npos ? picture.size() : end + 1;
    } else if (kFieldLetters.find(c) != std::string::npos) {
      std::size_t count = 1;
      while (at + count < picture.size() && picture[at + count] == c) ++count;
      out += Field(c, count, time);
      at += count;
    } else {
      out += c;
      ++at;
    }
  }
  return out;
}

void SimClock::SetFormats(const std::string& shortDate, const std::string& longTime) {
  shortDate_ = shortDate;
  longTime_ = longTime;
}

std::uint64_t SimClock::TotalSleptMs() const {
  // The 64-bit start value makes the sum 64 bits wide, so many long sleeps do not wrap.
  return std::accumulate(sleeps_.begin(), sleeps_.end(), std::uint64_t{0});
}

LocalTime SimClock::Now() { return now_; }

std::string SimClock::FormatShortDate(const LocalTime& time) {
  return FormatWindowsPicture(shortDate_, time);
}

std::string SimClock::FormatLongTime(const LocalTime& time) {
  return FormatWindowsPicture(longTime_, time);
}

void SimClock::Sleep(std::uint32_t milliseconds) {
  // The time asked for is recorded, so a sleep of 0 adds nothing to TotalSleptMs although the
  // clock moves 1 ms.
  sleeps_.push_back(milliseconds);
  const std::uint64_t step = std::max<std::uint64_t>(milliseconds, 1);
  monotonicMs_ += step;
  now_ = AddMilliseconds(now_, step);
}

std::uint64_t SimClock::MonotonicMs() { return monotonicMs_; }

}  // namespace updater::platform::sim
