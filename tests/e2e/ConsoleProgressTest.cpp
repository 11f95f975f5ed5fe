// What velmora-update shows of its long steps: on a terminal one line
// redrawn in place for the bytes of the backup and of its check and the
// script's statements;
// without one nothing beside the log lines. The report holds each step's
// time and amount.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "tests/e2e/E2eSupport.h"

namespace e2e {
namespace {

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(ConsoleProgress, OnATerminalOneLineInPlaceWithoutOneNothingExtra) {
  const Workspace work(Parts::Both);
  const Outcome onTerminal = work.RunOnTerminal({"--yes", "--users", "proceed", work.Installation()}, "");
  ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.out;
  // The terminal turns each line end into CR LF; a CR before anything else
  // starts a redrawing of the one line.
  EXPECT_TRUE(
      std::regex_search(onTerminal.out, std::regex("\rbackup +[0-9]+%  [0-9.,]+ of [0-9.,]+ MB\x1b\\[K")))
      << onTerminal.out;
  EXPECT_TRUE(std::regex_search(onTerminal.out,
                                std::regex("\rbackup check +[0-9]+%  [0-9.,]+ of [0-9.,]+ MB\x1b\\[K")))
      << onTerminal.out;
  EXPECT_TRUE(
      std::regex_search(onTerminal.out, std::regex("\rscript +[0-9]+%  [0-9]+ of 21006 statements")))
      << onTerminal.out;
  // Taken away before each log line, so no log line shares its row.
  EXPECT_FALSE(std::regex_search(onTerminal.out, std::regex("(MB|statements[^\r\n\x1b]*)\x1b\\[K[^\r]")))
      << onTerminal.out;
  EXPECT_TRUE(Contains(onTerminal.out, "Резервное копирование: ")) << onTerminal.out;
  EXPECT_TRUE(Contains(onTerminal.out, "Выполнение скрипта: ")) << onTerminal.out;

  // Again without a terminal: the package's gate (a few statements in)
  // refuses the 8.0 database and the run rolls back, restore included.
  const std::string report = work.Root() + "/report.json";
  const Outcome piped = work.Run({"--yes", "--report", report, work.Installation()});
  EXPECT_EQ(piped.exitCode, 2) << piped.out << piped.err;
  for (const std::string* stream : {&piped.out, &piped.err}) {
    EXPECT_FALSE(Contains(*stream, "\r")) << *stream;
    EXPECT_FALSE(Contains(*stream, "\x1b[")) << *stream;
  }
  EXPECT_TRUE(Contains(piped.out, "Восстановление из резервной копии: ")) << piped.out;
  const std::string json = ReadFile(report);
  EXPECT_TRUE(std::regex_search(
      json,
      std::regex(
          "\"phases\": \\[\n"
          "    \\{\"name\": \"backup\", \"seconds\": [0-9]+\\.[0-9]{3}, \"bytes\": [1-9][0-9]*\\},\n"
          "    \\{\"name\": \"script\", \"seconds\": [0-9]+\\.[0-9]{3}, \"statements\": [1-9][0-9]*\\},\n"
          "    \\{\"name\": \"restore\", \"seconds\": [0-9]+\\.[0-9]{3}, \"bytes\": [1-9][0-9]*\\}\n"
          "  \\]")))
      << json;
}

}  // namespace
}  // namespace e2e
