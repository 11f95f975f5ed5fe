/*
 * Splits Windows command lines into arguments and quotes single parameters for the way back.
 * SplitWindowsCommandLine takes the program off by a simpler rule, in which a backslash escapes
 * nothing, and hands the rest to SplitWindowsParameters.
 */
#include "core/WindowsCommandLine.h"

namespace updater {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> SplitWindowsParameters(const std::string& parameters) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  const std::size_t size = parameters.size();
  for (;;) {
    while (at < size && IsBlank(parameters[at])) ++at;
    if (at == size) break;
    std::string argument;
    bool quoted = false;
    // This loop is entered on a nonblank character, so a bare pair of quotes still yields an
    // argument, an empty one. An unclosed quote runs to the end of the text.
    while (at < size && (quoted || !IsBlank(parameters[at]))) {
      if (parameters[at] == '\\') {
        std::size_t backslashes = 0;
        while (at < size && parameters[at] == '\\') {
          ++backslashes;
          ++at;
        }
        if (at < size && parameters[at] == '"') {
          argument.append(backslashes / 2, '\\');
          // After an even run the quote is left unread, and the next pass takes it as a grouping
          // quote.
          if (backslashes % 2 == 1) {
            argument += '"';
            ++at;
          }
        } else {
          argument.append(backslashes, '\\');
        }
      } else if (parameters[at] == '"') {
        if (quoted && at + 1 < size && parameters[at + 1] == '"') {
          argument += '"';
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
      } else {
        argument += parameters[at++];
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

std::string QuoteWindowsParameter(const std::string& text) {
  if (!text.empty() && text.find_first_of(" \t\"") == std::string::npos) return text;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // A quote after one backslash gets 2 * 1 + 1 = 3 backslashes, which the splitter reads back as
    // one backslash and a literal quote. Before any other character the run is written as it was.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Backslashes at the end of the text come to stand before the closing quote; undoubled, an odd
  // run would turn that quote into a literal one.
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& commandLine) {
  std::size_t at = 0;
  const std::size_t size = commandLine.size();
  while (at < size && IsBlank(commandLine[at])) ++at;
  if (at == size) return {};

  std::string program;
  if (commandLine[at] == '"') {
    const auto close = commandLine.find('"', at + 1);
    const auto end = close == std::string::npos ? size : close;
    program = commandLine.substr(at + 1, end - at - 1);
    at = close == std::string::npos ? size : close + 1;
  } else {
    while (at < size && !IsBlank(commandLine[at])) program += commandLine[at++];
  }
  std::vector<std::string> arguments{program};
  for (auto& parameter : SplitWindowsParameters(commandLine.substr(at))) {
    arguments.push_back(std::move(parameter));
  }
  return arguments;
}

}  // namespace updater
