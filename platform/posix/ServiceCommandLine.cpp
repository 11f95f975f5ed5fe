/*
 * Splits in one pass over the characters; a backslash is ordinary, so no word can contain a double
 * quote.
 */
#include "platform/posix/ServiceCommandLine.h"

namespace updater::platform {

std::vector<std::string> SplitServiceCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      // Quotes may open mid-word: a"b c"d gives the one word ab cd.
      quoted = !quoted;
      inWord = true;  // "" is an empty argument
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // The last word has no blank after it; an unclosed quote also ends here.
  if (inWord) words.push_back(word);
  return words;
}

}  // namespace updater::platform
