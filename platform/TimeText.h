#pragma once
// The one way a time becomes text in names and records: fixed patterns,
// whatever the regional formats say.

#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace updater::platform {

// A non-negative number in two digits: "07", "00", "12"; longer numbers
// keep their last two ("24" for 2024).
inline std::string TwoDigitText(int number) {
  const std::string digits = std::to_string(number);
  if (digits.size() == 1) return "0" + digits;
  return digits.substr(digits.size() - 2);
}

// The time in the pattern: "yyyy" is the year in full; "dd", "mm", "yy",
// "hh", "nn", "ss" are day, month, year, hour, minute, second in two digits;
// every other character stands for itself.
inline std::string TimeText(const LocalTime& time, std::string_view pattern) {
  struct Field {
    std::string_view code;
    int value;
  };
  const Field fields[] = {{"dd", time.day},  {"mm", time.month},  {"yy", time.year},
                          {"hh", time.hour}, {"nn", time.minute}, {"ss", time.second}};
  std::string text;
  for (std::size_t at = 0; at < pattern.size();) {
    const std::string_view rest = pattern.substr(at);
    if (rest.starts_with("yyyy")) {
      text += std::to_string(time.year);
      at += 4;
      continue;
    }
    bool matched = false;
    for (const Field& field : fields) {
      if (!rest.starts_with(field.code)) continue;
      text += TwoDigitText(field.value);
      at += field.code.size();
      matched = true;
      break;
    }
    if (!matched) text += pattern[at++];
  }
  return text;
}

}  // namespace updater::platform
