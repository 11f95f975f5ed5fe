/*
 * Runs isql-fb through the shell and collects its exit code and output by way of scratch files.
 * Value builds on RunText, which writes the script to a file for RunFile. No user or password is
 * put on the command, so UseTestCredentials has to be called first wherever the environment does
 * not already hold them.
 */
#include "tests/support/Isql.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/TestPassword.h"

namespace isql {
namespace {

namespace fs = std::filesystem;

// Inside single quotes the shell takes everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id keeps parallel test programs apart, the counter keeps calls within one program
// apart.
fs::path ScratchFile(const std::string& name) {
  static int counter = 0;
  return fs::temp_directory_path() /
         ("velmora-isql-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" + name);
}

}  // namespace

void UseTestCredentials() {
  ::setenv("ISC_USER", "SYSDBA", 1);
  ::setenv("ISC_PASSWORD", updater::testsupport::TestPassword().c_str(), 1);
}

Result RunFile(const std::string& file, const std::string& database) {
  const fs::path out = ScratchFile("out");
  const fs::path err = ScratchFile("err");
  std::string command = "isql-fb -q -bail -ch WIN1251 -i " + ShellQuoted(file);
  // With no database given, the script has to connect or create one itself.
  if (!database.empty()) command += " " + ShellQuoted(database);
  command += " >" + ShellQuoted(out.string()) + " 2>" + ShellQuoted(err.string()) + " </dev/null";
  const int status = std::system(command.c_str());
  // -1 stands for a shell that did not exit normally. Both outputs are read here, before their
  // files are removed.
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
  fs::remove(out);
  fs::remove(err);
  return result;
}

Result RunText(const std::string& text, const std::string& database) {
  const fs::path file = ScratchFile("in.sql");
  {
    // The inner block closes the stream, so the whole text is on disk before isql opens the file.
    std::ofstream in(file, std::ios::binary);
    in << text;
  }
  Result result = RunFile(file.string(), database);
  fs::remove(file);
  return result;
}

std::string Value(const std::string& database, const std::string& query) {
  const Result r = RunText("SET LIST ON;\n" + query + ";\n", database);
  if (r.exitCode != 0) throw std::runtime_error("query failed: " + query + "\n" + r.err);
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // List mode prints the column name, blanks, then the value: "COUNT   7" gives "7". Blanks
    // inside the value are kept, those at its end are cut, and lines without a value are passed
    // over.
    const auto gap = line.find_first_of(" \t");
    if (gap == std::string::npos) continue;
    const auto value = line.find_first_not_of(" \t", gap);
    if (value != std::string::npos) return line.substr(value, line.find_last_not_of(" \t\r") + 1 - value);
  }
  throw std::runtime_error("no value from: " + query);
}

}  // namespace isql
