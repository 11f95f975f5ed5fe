#pragma once

#include <cstdint>
#include <string>

#include "platform/Processes.h"

namespace updater::platform::sim {

// Starts the real file at path with the start's parameters (split by the
// Windows rules) in the start's working folder. The
// process id, or 0 when it cannot be started.
long StartRealProgram(const ProgramStart& start, const std::string& path);
// Waits for the program and gives its exit code.
std::uint32_t WaitForRealProgram(long processId);

}  // namespace updater::platform::sim
