#include "sys/uQpxRout.h"

namespace updater {

// Searches again from the start after each replacement, as the callers'
// encoded names expect. A replacement that holds the pattern would never
// end that way, so then the search goes on after the inserted text.
std::string ReplaceAllText(std::string text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return text;
  const bool restartFromBeginning = replacement.find(pattern) == std::string::npos;
  for (auto at = text.find(pattern); at != std::string::npos;) {
    text.replace(at, pattern.size(), replacement);
    at = text.find(pattern, restartFromBeginning ? 0 : at + replacement.size());
  }
  return text;
}

}  // namespace updater
