#pragma once

#include <exception>
#include <string>

namespace updater {

// What the application's error hook needs from its host (the window or the
// console).
class ErrorHookHost {
 public:
  virtual ~ErrorHookHost() = default;
  virtual void SaveExceptionToLog(const std::string& message) = 0;
  // The standard error box with the text.
  virtual void ShowErrorBox(const std::string& text) = 0;
};

// The message with a "." appended when its last character's code is above
// that of ".".
std::string ErrorBoxText(const std::string& message);

// Handles an error that escaped every handler: an abort and an error with an
// empty message pass silently; any other is logged and shown. When logging
// fails, the error is still shown, with the logging failure on a new line.
void HandleUnhandledError(const std::exception& error, ErrorHookHost& host);

}  // namespace updater
