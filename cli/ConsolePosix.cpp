#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "cli/Console.h"

namespace updater::cli {
namespace {

// The terminal's settings before the echo went off, for the signal handler:
// a program ended while reading a secret must not leave the operator's
// terminal blind.
termios echoingTerminal{};
volatile std::sig_atomic_t echoHidden = 0;

void RestoreEcho() {
  if (echoHidden) tcsetattr(STDIN_FILENO, TCSANOW, &echoingTerminal);
  echoHidden = 0;
}

// Installed with SA_RESETHAND: the raised signal, delivered on return, then
// ends the program as it would have.
void RestoreEchoAndEnd(int signal) {
  RestoreEcho();
  raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Echo off for its life, with the ending signals restoring it; a signal the
// program ignores stays ignored.
class HiddenEcho {
 public:
  HiddenEcho() {
    if (tcgetattr(STDIN_FILENO, &echoingTerminal) != 0) return;
    struct sigaction restoring {};
    restoring.sa_handler = RestoreEchoAndEnd;
    restoring.sa_flags = SA_RESETHAND;
    sigemptyset(&restoring.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction& before = previous_[i];
      installed_[i] = sigaction(kEndingSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_DFL &&
                      sigaction(kEndingSignals[i], &restoring, nullptr) == 0;
    }
    termios silent = echoingTerminal;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    echoHidden = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &silent) != 0) echoHidden = 0;
  }
  ~HiddenEcho() {
    RestoreEcho();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  HiddenEcho(const HiddenEcho&) = delete;
  HiddenEcho& operator=(const HiddenEcho&) = delete;

 private:
  struct sigaction previous_[std::size(kEndingSignals)]{};
  bool installed_[std::size(kEndingSignals)] = {};
};

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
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

std::optional<std::string> ReadConsoleSecretLine() {
  if (!IsTerminal(ConsoleStream::Input)) return ReadConsoleLine();
  std::optional<std::string> line;
  {
    HiddenEcho hidden;
    line = ReadConsoleLine();
  }
  if (IsTerminal(ConsoleStream::Error)) WriteToConsole(ConsoleStream::Error, "\n");
  return line;
}

}  // namespace updater::cli
