#pragma once
// What the end-to-end tests share: a private copy of velmora-update (its
// own Logs folder), a copy of the sample installation where the server
// reaches it, runs of the program, snapshots of trees and databases.

#include <map>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace e2e {

struct Outcome {
  int exitCode = -1;
  std::string out;  // standard output, UTF-8
  std::string err;  // standard error
};

enum class Parts { Both, ClientOnly, ServerOnly };

// A fresh folder under the server-files folder, removed at the end; the
// updater copy and one installation live in it.
class Workspace {
 public:
  explicit Workspace(Parts parts);

  const std::string& Root() const { return root_; }
  std::string Installation() const { return root_ + "/Velmora"; }
  std::string Program() const { return Installation() + "/Program"; }
  std::string Database() const;  // the connection string
  std::string Updater() const { return root_ + "/bin/velmora-update"; }

  // Runs the updater copy with the arguments (each quoted for the shell),
  // standard input from /dev/null, the test password in ISC_PASSWORD.
  Outcome Run(const std::vector<std::string>& arguments) const;

  // The same without ISC_PASSWORD, the password typed as the first line of
  // standard input. It reaches the shell through its environment, never
  // through a command line.
  Outcome RunWithTypedPassword(const std::vector<std::string>& arguments,
                               const std::string& password) const;

  // The same on a terminal (script(1) gives it one) that is typed input;
  // standard output and error both arrive in out.
  Outcome RunOnTerminal(const std::vector<std::string>& arguments, const std::string& input) const;

  // The run journal beside the installation.
  std::string Journal() const { return Installation() + ".journal"; }

  // The entries of the copy's one log file (UTF-8, the ANSI code page
  // here), without their time stamps.
  std::vector<std::string> LogEntries() const;

 private:
  // Runs "<input> | <environment> <updater> <arguments>", output to files.
  Outcome RunPiped(const std::string& input, const std::string& environment,
                   const std::vector<std::string>& arguments) const;

  updater::testsupport::TempFolder folder_;
  std::string root_;
};

std::string ReadFile(const std::string& path);

// Relative path -> bytes ("/" for a folder) of every entry under folder.
std::map<std::string, std::string> TreeContent(const std::string& folder);

// Names under folder that begin with prefix.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix);

// The database's version, table rows and object counts, as isql reads them.
std::string DatabaseFingerprint(const std::string& database);

// 0 when the database is online (it answers a SYSDBA query at all, and
// its shutdown mode is none).
std::string ShutdownMode(const std::string& database);

// The updater copy started with the arguments (standard input /dev/null,
// the test password in ISC_PASSWORD), its standard output a pipe that the
// test reads line by line, so that it can act at a chosen log line. Killed
// at the end if it still runs.
class StartedRun {
 public:
  StartedRun(const Workspace& work, const std::vector<std::string>& arguments);
  ~StartedRun();
  StartedRun(const StartedRun&) = delete;
  StartedRun& operator=(const StartedRun&) = delete;

  // Reads standard output until a line whose message (after the time stamp
  // of a log entry) begins with prefix; false when
  // the output ends first or no line comes for two minutes.
  bool WaitForLine(const std::string& prefix);
  // SIGKILL, and the process reaped.
  void Kill();
  void Stop();    // SIGTERM, the polite end; Finish then tells how it ended
  void Pause();   // SIGSTOP
  void Resume();  // SIGCONT
  // Reads the rest of the output and waits for the end.
  Outcome Finish();
  // Standard output so far.
  const std::string& Output() const { return out_; }

 private:
  int pid_ = 0;
  int stdout_ = -1;
  std::string errPath_;
  std::string out_;
  std::size_t scanned_ = 0;  // out_ up to here was searched already
  bool ended_ = false;
};

// A process that keeps something open until it is ended.
class Holder {
 public:
  // command runs under sh in the background; its pid is kept.
  explicit Holder(const std::string& command);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  int pid_ = 0;
};

}  // namespace e2e
