/*
 * Builds one log sentence from a phase's time and amount: the switch words the phase and works out
 * its rate, and the rate joins the line only at the end, once the time is known not to be zero.
 */
#include "update/PhaseDurations.h"

#include <cstdio>

namespace updater {
namespace {

// A decimal comma, as the operator's texts write numbers.
std::string Decimal(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  std::string out = text;
  // Only the point is replaced; no thousands separators are put in, so 1234.5 becomes "1234,5".
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

}  // namespace

std::string PhaseDurationLine(const PhaseTiming& timing) {
  const double seconds = static_cast<double>(timing.milliseconds) / 1000.0;
  const double amount = static_cast<double>(timing.amount);
  std::string line;
  std::string rate;
  switch (timing.phase) {
    case ProgressPhase::Backup:
    case ProgressPhase::BackupCheck:
    case ProgressPhase::Restore:
      line = std::string(timing.phase == ProgressPhase::Backup ? "Резервное копирование"
                         : timing.phase == ProgressPhase::BackupCheck
                             ? "Проверка резервной копии"
                             : "Восстановление из резервной копии") +
             ": " + Decimal(seconds, 3) + " с, " + std::to_string(timing.amount) + " байт";
      // 1073741824 bytes in 8213 ms: 1024 MB over 8.213 s gives "124,7". With zero milliseconds
      // this floating-point division has no usable result, and the check below drops the text.
      rate = Decimal(amount / (1024.0 * 1024.0) / seconds, 1) + " МБ/с";
      break;
    case ProgressPhase::Script:
      line = "Выполнение скрипта: " + Decimal(seconds, 3) +
             " с, операторов: " + std::to_string(timing.amount);
      // Here the amount counts statements, not bytes: 500 in 2000 ms gives "250,0".
      rate = Decimal(amount / seconds, 1) + " в секунду";
      break;
  }
  if (timing.milliseconds > 0) line += " (" + rate + ")";
  return line + ".";
}

}  // namespace updater
