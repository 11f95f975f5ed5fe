/*
 * Reads the local time from Windows and turns such times back into text in the user's regional
 * formats. Both format methods first rebuild a SYSTEMTIME, then hand Formatted a lambda that makes
 * the one Windows call that differs. Nothing is kept between calls.
 */
#include "platform/win32/Win32Clock.h"

#include "core/Text.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {
namespace {

SYSTEMTIME ToSystemTime(const LocalTime& time) {
  // wDayOfWeek stays zero: GetDateFormatA works the weekday out from the date itself.
  SYSTEMTIME system{};
  system.wYear = static_cast<WORD>(time.year);
  system.wMonth = static_cast<WORD>(time.month);
  system.wDay = static_cast<WORD>(time.day);
  system.wHour = static_cast<WORD>(time.hour);
  system.wMinute = static_cast<WORD>(time.minute);
  system.wSecond = static_cast<WORD>(time.second);
  system.wMilliseconds = static_cast<WORD>(time.millisecond);
  return system;
}

// The formatted text, or empty when Windows cannot format it (a date out of
// its range).
template <typename Format>
std::string Formatted(Format format) {
  char buffer[128];
  const int length = format(buffer, static_cast<int>(sizeof(buffer)));
  if (length <= 0) return std::string();
  // The returned length counts the closing null, which must not enter the string: "1/2/2024" comes
  // back as 9 and 8 characters are kept.
  return FromAnsiCodePage(std::string(buffer, static_cast<std::size_t>(length) - 1));
}

}  // namespace

LocalTime Win32Clock::Now() {
  SYSTEMTIME system{};
  GetLocalTime(&system);
  LocalTime time;
  time.year = system.wYear;
  time.month = system.wMonth;
  time.day = system.wDay;
  time.hour = system.wHour;
  time.minute = system.wMinute;
  time.second = system.wSecond;
  time.millisecond = system.wMilliseconds;
  return time;
}

std::string Win32Clock::FormatShortDate(const LocalTime& time) {
  const SYSTEMTIME system = ToSystemTime(time);
  return Formatted([&](char* buffer, int size) {
    return GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &system, nullptr, buffer, size);
  });
}

std::string Win32Clock::FormatLongTime(const LocalTime& time) {
  const SYSTEMTIME system = ToSystemTime(time);
  // Flags 0: the user's long time format, with seconds.
  return Formatted([&](char* buffer, int size) {
    return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &system, nullptr, buffer, size);
  });
}

// Without the leading :: the name would find this method and call itself forever.
void Win32Clock::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

std::uint64_t Win32Clock::MonotonicMs() { return GetTickCount64(); }

}  // namespace updater::platform::win32
