#include <windows.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/Console.h"

namespace updater::cli {

namespace {

// UTF-8 to the code page through UTF-16, as Windows converts.
std::string Convert(const std::string& text, UINT from, UINT to) {
  if (text.empty()) return text;
  const int wideLength = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), wideLength);
  const int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(to, 0, wide.data(), wideLength, out.data(), length, nullptr, nullptr);
  return out;
}

// The console's output code page; the ANSI code page when output goes to a
// file or pipe with no console.
UINT OutputCodePage() {
  const UINT page = GetConsoleOutputCP();
  return page != 0 ? page : GetACP();
}

UINT InputCodePage() {
  const UINT page = GetConsoleCP();
  return page != 0 ? page : GetACP();
}

// The console input's mode before the echo went off, for the control
// handler: a console closed or interrupted while a secret is read must not
// stay blind.
HANDLE hiddenInput = nullptr;
DWORD echoingMode = 0;

BOOL WINAPI RestoreEchoOnControl(DWORD) {
  if (hiddenInput != nullptr) SetConsoleMode(hiddenInput, echoingMode);
  return FALSE;  // the default handling still ends the program
}

}  // namespace

void UseUtf8Locale() {}

bool IsTerminal(ConsoleStream stream) {
  switch (stream) {
    case ConsoleStream::Input: return _isatty(_fileno(stdin)) != 0;
    case ConsoleStream::Output: return _isatty(_fileno(stdout)) != 0;
    case ConsoleStream::Error: return _isatty(_fileno(stderr)) != 0;
  }
  return false;
}

void WriteToConsole(ConsoleStream stream, const std::string& utf8) {
  std::FILE* file = stream == ConsoleStream::Error ? stderr : stdout;
  const std::string text = Convert(utf8, CP_UTF8, OutputCodePage());
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

std::optional<std::string> ReadConsoleLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return Convert(line, InputCodePage(), CP_UTF8);
}

std::optional<std::string> ReadConsoleSecretLine() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // Only a console has a mode; a pipe or file has no echo to hide.
  if (input == INVALID_HANDLE_VALUE || input == nullptr || !GetConsoleMode(input, &mode)) {
    return ReadConsoleLine();
  }
  echoingMode = mode;
  hiddenInput = input;
  SetConsoleCtrlHandler(RestoreEchoOnControl, TRUE);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  std::optional<std::string> line = ReadConsoleLine();
  SetConsoleMode(input, mode);
  hiddenInput = nullptr;
  SetConsoleCtrlHandler(RestoreEchoOnControl, FALSE);
  if (IsTerminal(ConsoleStream::Error)) WriteToConsole(ConsoleStream::Error, "\n");
  return line;
}

}  // namespace updater::cli
