#pragma once
// The console the unattended updater talks to: whether its streams are
// terminals, text out in the console's own encoding, a line in. The one
// place of the front end that meets the operating system; one
// implementation per system (ConsolePosix.cpp, ConsoleWin32.cpp).

#include <optional>
#include <string>
#include <vector>

namespace updater::cli {

enum class ConsoleStream { Input, Output, Error };

bool IsTerminal(ConsoleStream stream);

// The program's arguments after its name, UTF-8. On Windows they are read
// from the wide command line: the ANSI argv holds only what the code page
// holds, and a folder name outside it would arrive as "?".
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Writes UTF-8 text to standard output or standard error, converted to the
// console's code page where the system has one, and flushes it.
void WriteToConsole(ConsoleStream stream, const std::string& utf8);

// One line of standard input without its line end (UTF-8); nullopt at the
// end of the input.
std::optional<std::string> ReadConsoleLine();

// The same for a secret: on a terminal its echo is off while the line is
// typed (and back on after, also when a signal ends the program meanwhile),
// and the line end the operator typed unseen is written to standard error
// when that is a terminal.
std::optional<std::string> ReadConsoleSecretLine();

}  // namespace updater::cli
