#pragma once
// The profile settings file: an INI file whose [Profiles] section may give
// DefaultPassword, the password every profile offers.

#include <string>

#include "platform/Env.h"

namespace updater::window {

// DefaultPassword of the [Profiles] section; empty when the path is empty,
// the file is missing or unreadable, or it has no such setting. A value in
// double quotes is taken without them.
std::string ReadDefaultPassword(platform::Env& env, const std::string& settingsPath);

}  // namespace updater::window
