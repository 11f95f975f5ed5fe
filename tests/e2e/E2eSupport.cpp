/*
 * Sets up a private installation for each end-to-end test and runs the updater on it. Workspace
 * copies the updater and the template into a temporary folder and puts the test credentials in
 * place, so it has to exist before a run or a query. Its own runs go through the shell and return
 * when the updater has ended, with the output read back from files. StartedRun spawns the updater
 * directly and reads its output through a pipe, so a test can signal it midway and then call
 * Finish or Kill, which reap it. Trees and databases are turned into plain values that tests
 * compare before and after.
 */
#include "tests/e2e/E2eSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>

#include "tests/support/Isql.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell interprets nothing, so only a quote needs care: it closes the
// string, adds an escaped quote and opens it again. it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A failed copy ends the test here, before it can run on half an installation.
void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Where the workspaces go: the server reaches it.
fs::path WorkFolder() {
  fs::create_directories(E2E_WORK_FOLDER);
  return E2E_WORK_FOLDER;
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// root_ is read from folder_, so folder_ has to stay declared before it in the class.
Workspace::Workspace(Parts parts) : folder_("run", WorkFolder()), root_(folder_.Utf8()) {
  isql::UseTestCredentials();
  // The updater's own copy: its log folder is this test's alone.
  fs::create_directories(root_ + "/bin");
  fs::copy_file(VELMORA_UPDATE, Updater());
  fs::copy_file(IBESCRIPT_LIBRARY, root_ + "/bin/" + fs::path(IBESCRIPT_LIBRARY).filename().string());
  // cp -a keeps the database owned by the server's user.
  fs::create_directories(Installation());
  const std::string from = E2E_TEMPLATE_FOLDER;
  if (parts != Parts::ServerOnly)
    Shell("cp -a " + Quoted(from + "/Program") + " " + Quoted(Installation()));
  if (parts != Parts::ClientOnly)
    Shell("cp -a " + Quoted(from + "/DB_Data") + " " + Quoted(Installation()));
}

std::string Workspace::Database() const {
  return "localhost/3051:" + Installation() + "/DB_Data/Velmora.fdb";
}

Outcome Workspace::Run(const std::vector<std::string>& arguments) const {
  // The empty input makes a prompt meet the end of input at once instead of waiting for someone to
  // type.
  return RunPiped("cat /dev/null", "", arguments);
}

Outcome Workspace::RunWithTypedPassword(const std::vector<std::string>& arguments,
                                        const std::string& password) const {
  ::setenv("VELMORA_TEST_TYPED", password.c_str(), 1);
  // The shell expands the variable for printf, while env removes both variables for the updater
  // alone, which leaves it standard input as the source of the password.
  const Outcome outcome = RunPiped("printf '%s\\n' \"$VELMORA_TEST_TYPED\"",
                                   "env -u ISC_PASSWORD -u VELMORA_TEST_TYPED", arguments);
  ::unsetenv("VELMORA_TEST_TYPED");
  return outcome;
}

Outcome Workspace::RunPiped(const std::string& input, const std::string& environment,
                            const std::vector<std::string>& arguments) const {
  // The status of a pipeline is that of its last command, so the updater has to stand last for its
  // exit code to come back.
  std::string command = input + " | " + environment + " " + Quoted(Updater());
  for (const std::string& argument : arguments) command += " " + Quoted(argument);
  const std::string out = root_ + "/stdout.txt";
  const std::string err = root_ + "/stderr.txt";
  command += " >" + Quoted(out) + " 2>" + Quoted(err);
  const int status = std::system(command.c_str());
  Outcome outcome;
  // -1 means that the shell itself did not exit normally. An updater ended by a signal shows up as
  // a code above 128, which the shell makes of it.
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadFile(out);
  outcome.err = ReadFile(err);
  return outcome;
}

Outcome Workspace::RunOnTerminal(const std::vector<std::string>& arguments,
                                 const std::string& input) const {
  std::string inner = Quoted(Updater());
  for (const std::string& argument : arguments) inner += " " + Quoted(argument);
  const std::string out = root_ + "/terminal.txt";
  // The arguments are quoted once for the shell that script starts, and the whole command again
  // for the outer one. With -e script returns the exit code of the updater; its own record of the
  // session goes to /dev/null.
  const std::string command = "printf '%s' " + Quoted(input) + " | script -qec " + Quoted(inner) +
                              " /dev/null >" + Quoted(out) + " 2>&1";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = ReadFile(out);
  return outcome;
}

std::vector<std::string> Workspace::LogEntries() const {
  const std::vector<std::string> logs = NamesStartingWith(root_ + "/bin/Logs", "");
  if (logs.size() != 1) throw std::runtime_error("expected one log file");
  // The ANSI code page of Linux is UTF-8.
  const std::string text = ReadFile(root_ + "/bin/Logs/" + logs[0]);
  // Each entry: CR, "<date> - <time>: ", the message, CR LF.
  std::vector<std::string> entries;
  std::size_t at = 0;
  while ((at = text.find('\r', at)) != std::string::npos) {
    // A CR before LF ends a line and starts no entry, so both are skipped.
    if (at + 1 < text.size() && text[at + 1] == '\n') {
      at += 2;
      continue;
    }
    // The time has no blank after its inner colons, so the first ": " ends the stamp: "10:20:30:
    // Done" gives "Done". A later ": " stays in the message.
    const std::size_t stamp = text.find(": ", at);
    const std::size_t end = text.find("\r\n", stamp);
    entries.push_back(text.substr(stamp + 2, end - stamp - 2));
    at = end;
  }
  return entries;
}

std::map<std::string, std::string> TreeContent(const std::string& folder) {
  std::map<std::string, std::string> content;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    content[name] = entry.is_directory() ? "/" : ReadFile(entry.path().string());
  }
  return content;
}

std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  // A missing folder counts as empty; directory_iterator would throw.
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

std::string DatabaseFingerprint(const std::string& database) {
  std::string fingerprint;
  // gen_id with a step of 0 reads the generator without advancing it, so taking the fingerprint
  // does not change the next one.
  for (const char* query : {
           "select VERSIO from ATTRS",
           "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'ATTRS'",
           "select count(*) from EMPLOY",
           "select gen_id(GEN_EMPLOY_EMPID, 0) from RDB$DATABASE",
           "select count(*) from RDB$RELATIONS",
           "select count(*) from RDB$PROCEDURES",
           "select count(*) from RDB$INDICES",
           "select count(*) from RDB$TRIGGERS",
       }) {
    fingerprint += std::string(query) + " = " + isql::Value(database, query) + "\n";
  }
  return fingerprint;
}

std::string ShutdownMode(const std::string& database) {
  return isql::Value(database, "select MON$SHUTDOWN_MODE from MON$DATABASE");
}

StartedRun::StartedRun(const Workspace& work, const std::vector<std::string>& arguments) {
  // Counted over the whole process, so several runs in one workspace keep separate error files.
  static int runs = 0;
  errPath_ = work.Root() + "/started-" + std::to_string(++runs) + "-stderr.txt";
  int pipe[2];
  // O_CLOEXEC keeps both pipe ends out of the updater; the copy that dup2 makes as descriptor 1
  // does not carry the flag and stays open.
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words = {work.Updater()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The pointers lead into words, which must not change until the spawn has returned.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment carries ISC_PASSWORD (Workspace set it).
  const int failed = ::posix_spawn(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  // The parent gives up its write end as well: while that is open, reading stdout_ would never
  // meet the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  stdout_ = pipe[0];
  // The destructor does not run when a constructor throws, so the read end is closed here.
  if (failed != 0) {
    ::close(stdout_);
    throw std::runtime_error("cannot start " + words[0]);
  }
}

StartedRun::~StartedRun() {
  if (!ended_) Kill();
  if (stdout_ >= 0) ::close(stdout_);
}

bool StartedRun::WaitForLine(const std::string& prefix) {
  constexpr int kQuietBoundMs = 120'000;
  for (;;) {
    std::size_t end;
    // Only whole lines are compared; an unfinished one waits in out_ for the next read. scanned_
    // also moves past the line that matches, so the next call searches after it and successive
    // calls find lines in order.
    while ((end = out_.find('\n', scanned_)) != std::string::npos) {
      const std::string line = out_.substr(scanned_, end - scanned_);
      scanned_ = end + 1;
      // A log entry carries its time stamp; the script's lines do not.
      static const std::regex stamp(R"(^\d\d/\d\d/\d\d - \d\d:\d\d:\d\d: )");
      std::smatch match;
      const std::size_t at = std::regex_search(line, match, stamp) ? match.length(0) : 0;
      if (line.compare(at, prefix.size(), prefix) == 0) return true;
    }
    // The bound applies to each silence, not to the whole wait: any output starts it anew.
    pollfd ready{stdout_, POLLIN, 0};
    if (::poll(&ready, 1, kQuietBoundMs) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(stdout_, buffer, sizeof buffer);
    if (got <= 0) return false;
    out_.append(buffer, static_cast<std::size_t>(got));
  }
}

void StartedRun::Kill() {
  // Once reaped, the pid may belong to another process, so no second signal is sent.
  if (ended_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
}

void StartedRun::Stop() { ::kill(pid_, SIGTERM); }

void StartedRun::Pause() { ::kill(pid_, SIGSTOP); }

void StartedRun::Resume() { ::kill(pid_, SIGCONT); }

Outcome StartedRun::Finish() {
  char buffer[4096];
  ssize_t got;
  // The output is drained before the wait; the other way round, an updater blocked on a full pipe
  // would never end. A paused run has to be resumed first.
  while ((got = ::read(stdout_, buffer, sizeof buffer)) > 0)
    out_.append(buffer, static_cast<std::size_t>(got));
  int status = 0;
  ::waitpid(pid_, &status, 0);
  ended_ = true;
  Outcome outcome;
  outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = out_;
  outcome.err = ReadFile(errPath_);
  return outcome;
}

Holder::Holder(const std::string& command) {
  // The command's output is redirected away from the pipe, so only the pid arrives there and the
  // background process does not hold it open.
  const std::string line = "(" + command + ") >/dev/null 2>&1 & echo $!";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen");
  if (std::fscanf(pipe, "%d", &pid_) != 1) pid_ = 0;
  ::pclose(pipe);
  // kill with pid 0 would signal the test's own process group; throwing here means the destructor
  // never runs with it.
  if (pid_ <= 0) throw std::runtime_error("no holder started: " + command);
}

Holder::~Holder() { ::kill(pid_, SIGKILL); }

}  // namespace e2e
