#pragma once

#include <stdexcept>
#include <string>

namespace updater {

// Raised for an operator's refusal, or for a refusal already told to the
// operator. Nobody shows or logs it.
class AbortError : public std::exception {
 public:
  const char* what() const noexcept override { return "operation aborted"; }
};

// The system's general error. The message is UTF-8 and may hold CR line
// breaks; an empty message is silent (a completed rollback ends that way).
class GeneralError : public std::runtime_error {
 public:
  explicit GeneralError(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
  bool IsSilent() const { return Message().empty(); }
};

// The text an error carries: a general error's message, else what().
inline std::string MessageOf(const std::exception& error) {
  if (const auto* general = dynamic_cast<const GeneralError*>(&error)) return general->Message();
  return error.what();
}

}  // namespace updater
