#pragma once

#include <string>

#include "platform/SystemError.h"

namespace updater {

// The fixed message of a failed system call with its reason on a line of
// its own: message + "\r" + "Причина: <the kind in words> (<the system's
// text>)". The message itself stays as the operator knows it.
std::string WithReason(const std::string& message, const platform::SystemError& error);

}  // namespace updater
