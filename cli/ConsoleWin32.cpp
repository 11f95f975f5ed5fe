#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/Console.h"
#include "platform/win32/WideText.h"

namespace updater::cli {

namespace {

// UTF-8 to the code page through UTF-16, as Windows converts.
std::string Convert(const std::string& text, UINT from, UINT to) {
  if (text.empty()) return text;
  const int wideLength = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                             0);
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

// Only a console has a mode; a file or a pipe (also a NUL device, which
// _isatty calls a terminal) has none.
bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// A console shows UTF-16 whatever its code page: the code page bytes would
// turn every Cyrillic letter into "?" on a console of code page 437 or 850.
void WriteWide(HANDLE console, const std::string& utf8) {
  const std::wstring wide = platform::win32::ToWide(utf8);
  // Some consoles refuse one large write; a chunk never ends between the
  // two halves of a surrogate pair.
  constexpr std::size_t kChunk = 8192;
  std::size_t at = 0;
  while (at < wide.size()) {
    std::size_t count = std::min(kChunk, wide.size() - at);
    if (at + count < wide.size() && IS_HIGH_SURROGATE(wide[at + count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(console, wide.data() + at, static_cast<DWORD>(count), &written, nullptr) ||
        written == 0) {
      return;
    }
    at += written;
  }
}

// A file or pipe keeps the bytes of the code page, as programs that read
// another program's output on Windows expect.
void WriteBytes(HANDLE target, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(target, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &written, nullptr) ||
        written == 0) {
      return;
    }
    at += written;
  }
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

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(platform::win32::FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

bool IsTerminal(ConsoleStream stream) {
  switch (stream) {
    case ConsoleStream::Input: return _isatty(_fileno(stdin)) != 0;
    case ConsoleStream::Output: return _isatty(_fileno(stdout)) != 0;
    case ConsoleStream::Error: return _isatty(_fileno(stderr)) != 0;
  }
  return false;
}

void WriteToConsole(ConsoleStream stream, const std::string& utf8) {
  // Written to the standard handle itself, as a child of ours or a test
  // that set it finds it; whatever the C library still holds goes first.
  std::fflush(stream == ConsoleStream::Error ? stderr : stdout);
  const HANDLE target = GetStdHandle(stream == ConsoleStream::Error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (target == INVALID_HANDLE_VALUE || target == nullptr) return;
  if (IsConsole(target)) {
    WriteWide(target, utf8);
  } else {
    WriteBytes(target, Convert(utf8, CP_UTF8, OutputCodePage()));
  }
}

std::optional<std::string> ReadConsoleLine() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (IsConsole(input)) {
    // Typed text arrives as UTF-16 whatever the console's input code page
    // holds.
    std::wstring wide;
    for (;;) {
      wchar_t typed = 0;
      DWORD read = 0;
      if (!ReadConsoleW(input, &typed, 1, &read, nullptr) || read == 0) {
        if (wide.empty()) return std::nullopt;
        break;
      }
      if (typed == L'\n') break;
      wide.push_back(typed);
    }
    if (!wide.empty() && wide.back() == L'\r') wide.pop_back();
    return platform::win32::FromWide(wide);
  }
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
