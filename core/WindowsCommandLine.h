#pragma once

#include <string>
#include <vector>

namespace updater {

// Splits the parameter text of a Windows command line (what follows the
// program) the way the C runtime of Windows programs splits it: blanks and
// tabs separate, double quotes group, "" inside quotes is a quote, 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a
// literal quote; other backslashes are kept as they are.
std::vector<std::string> SplitWindowsParameters(const std::string& parameters);

// One parameter written so that SplitWindowsParameters (and so a Windows
// program) gives it back unchanged: quoted when it is empty or holds a blank
// or a quote, with the backslashes before a quote doubled.
std::string QuoteWindowsParameter(const std::string& text);

// Splits a whole Windows command line, as a service's ImagePath is: the
// program comes first, up to the closing double quote when it starts with
// one (backslashes are path separators there), else up to the first blank;
// the parameters follow by SplitWindowsParameters. The first element is the
// program; empty for an empty command line.
std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine);

}  // namespace updater
