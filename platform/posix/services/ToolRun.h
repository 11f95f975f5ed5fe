#pragma once

#include <string>
#include <vector>

namespace updater::platform {

// Runs a program of the machine (systemctl, an init script) without a shell,
// with stdin and stderr on /dev/null and an environment without the
// client's credentials, and waits for it. Its exit code, or -1 when it could
// not be run or ended by a signal. Its standard output goes to output when
// one is given, else is discarded.
int RunTool(const std::vector<std::string>& words, std::string* output = nullptr);

}  // namespace updater::platform
