#pragma once

#include <string>

#include "core/Errors.h"

namespace updater {

// The log folder or file could not be created or written; the message names
// the path.
class LogIoError : public GeneralError {
 public:
  explicit LogIoError(const std::string& message) : GeneralError(message) {}
};

}  // namespace updater
