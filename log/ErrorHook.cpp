#include "log/ErrorHook.h"

#include "core/Errors.h"

namespace updater {

std::string ErrorBoxText(const std::string& message) {
  // Every character outside ASCII ends in a byte of 0x80 or above, in UTF-8
  // as in Windows-1251, so the last byte decides the same either way.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

void HandleUnhandledError(const std::exception& error, ErrorHookHost& host) {
  if (dynamic_cast<const AbortError*>(&error) != nullptr) return;
  const std::string message = error.what();
  if (message.empty()) return;
  std::string text = ErrorBoxText(message);
  try {
    host.SaveExceptionToLog(message);
  } catch (const std::exception& logFailure) {
    text += "\r";
    text += logFailure.what();
  }
  host.ShowErrorBox(text);
}

}  // namespace updater
