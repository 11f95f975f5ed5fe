#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <iostream>

#include "cli/Console.h"

namespace updater::cli {

void UseUtf8Locale() {
  // The operator's own locale when it is a UTF-8 one, else the C library's
  // UTF-8 locale.
  const char* chosen = std::setlocale(LC_ALL, "");
  const std::string name = chosen ? chosen : "";
  if (name.find("UTF-8") == std::string::npos && name.find("utf8") == std::string::npos) {
    std::setlocale(LC_ALL, "C.UTF-8");
  }
}

bool IsTerminal(ConsoleStream stream) {
  switch (stream) {
    case ConsoleStream::Input: return ::isatty(STDIN_FILENO) == 1;
    case ConsoleStream::Output: return ::isatty(STDOUT_FILENO) == 1;
    case ConsoleStream::Error: return ::isatty(STDERR_FILENO) == 1;
  }
  return false;
}

void WriteToConsole(ConsoleStream stream, const std::string& utf8) {
  std::FILE* file = stream == ConsoleStream::Error ? stderr : stdout;
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fflush(file);
}

std::optional<std::string> ReadConsoleLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace updater::cli
