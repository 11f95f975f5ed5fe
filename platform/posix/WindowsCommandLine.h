#pragma once

#include <string>
#include <vector>

namespace updater::platform {

// Splits a Windows command line the way Windows programs split it: the
// program comes first, up to the closing double quote when it starts with
// one (backslashes are path separators there), else up to the first blank;
// the parameters follow the C runtime's rules (blanks and tabs separate,
// double quotes group, "" inside quotes is a quote, 2n backslashes before a
// quote give n and the quote groups, 2n+1 give n and a literal quote).
// The first element is the program; empty for an empty command line.
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);

}  // namespace updater::platform
