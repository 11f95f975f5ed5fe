#pragma once

#include <string>
#include <vector>

namespace updater::platform {

// Splits a service's command line (ImagePath) into the program and its
// arguments: blanks separate, double quotes group and are removed. There
// is no shell: no variables, globbing or redirection.
std::vector<std::string> SplitServiceCommandLine(const std::string& commandLine);

}  // namespace updater::platform
