#pragma once

#include <functional>
#include <string>

#include "core/Errors.h"

namespace updater::testsupport {

// The message of the GeneralError that action raises, or "(nothing raised)"
// when it returns, so that a test compares the operator's text in one line.
inline std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const GeneralError& error) {
    return error.Message();
  }
  return "(nothing raised)";
}

}  // namespace updater::testsupport
