/*
 * Splits a command line in one pass of a single index, first the program, then the parameters in a
 * loop, because backslashes and quotes mean different things in the two.
 */
#include "platform/posix/WindowsCommandLine.h"

namespace updater::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  const std::size_t size = commandLine.size();
  while (at < size && IsBlank(commandLine[at])) ++at;
  if (at == size) return arguments;

  std::string program;
  if (commandLine[at] == '"') {
    const auto close = commandLine.find('"', at + 1);
    // Without a closing quote the program takes the rest of the line.
    const auto end = close == std::string::npos ? size : close;
    program = commandLine.substr(at + 1, end - at - 1);
    // Text right after the quote starts the next argument: "a b"c gives a b and c.
    at = close == std::string::npos ? size : close + 1;
  } else {
    while (at < size && !IsBlank(commandLine[at])) program += commandLine[at++];
  }
  arguments.push_back(program);

  for (;;) {
    while (at < size && IsBlank(commandLine[at])) ++at;
    if (at == size) break;
    std::string argument;
    bool quoted = false;
    while (at < size && (quoted || !IsBlank(commandLine[at]))) {
      if (commandLine[at] == '\\') {
        std::size_t backslashes = 0;
        while (at < size && commandLine[at] == '\\') {
          ++backslashes;
          ++at;
        }
        if (at < size && commandLine[at] == '"') {
          // Three backslashes and a quote give one backslash and a literal quote. After an even
          // count the quote is left for the next turn, which toggles quoted.
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            ++at;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (commandLine[at] == '"') {
        if (quoted && at + 1 < size && commandLine[at + 1] == '"') {
          argument += '"';
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        argument += commandLine[at++];
      }
    }
    // Also stores an empty argument, which is what "" alone yields.
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace updater::platform
