/*
 * Adds the cause of a system error to an operator's message, as a second part after a carriage
 * return.
 */
#include "sys/FailureReason.h"

namespace updater {
namespace {

const char* WordsFor(platform::ErrorKind kind) {
  switch (kind) {
    case platform::ErrorKind::NoSpace: return "недостаточно места на диске";
    case platform::ErrorKind::AccessDenied: return "отказано в доступе";
    case platform::ErrorKind::NotFound: return "файл или папка не найдены";
    case platform::ErrorKind::HeldByOtherProgram: return "файл занят другой программой";
    case platform::ErrorKind::Other: break;
  }
  // Reached through Other, and by a kind the switch does not list.
  return "ошибка системы";
}

}  // namespace

std::string WithReason(const std::string& message, const platform::SystemError& error) {
  std::string reason = std::string("Причина: ") + WordsFor(error.kind);
  // Without this test an error with no text would end in empty brackets.
  if (!error.text.empty()) reason += " (" + error.text + ")";
  return message + "\r" + reason;
}

}  // namespace updater
