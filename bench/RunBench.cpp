// A whole update of the sample installation through the engine, on the real
// server and real files, its wall time split into the pauses the run must
// make (the waits of the service stop and start, the pause after the
// shutdown) and the Firebird client library's own pause as the run frees
// it, the script, the copies (the client files unpacked from the package,
// the verified backup, and the restore of a second run that stops at the
// version gate and rolls back) and the engine's own remainder. The times
// come from the engine's log lines and progress reports as a host receives
// them and from a clock that times the sleeps; the engine is not changed
// for it. Also the peak resident size of the process over the runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/Measures.h"
#include "bench/TimedClientCalls.h"
#include "core/Errors.h"
#include "platform/Env.h"
#include "tests/support/Isql.h"
#include "tools/sample/SampleFiles.h"
#include "update/uUpdate.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::MachineLoad;
using bench::PeakResidentKilobytes;

namespace {

// The real clock with the time spent asleep counted, and other waits the
// run must make.
class PauseClock : public updater::platform::Clock {
 public:
  explicit PauseClock(updater::platform::Clock& real) : real_(real) {}
  updater::platform::LocalTime Now() override { return real_.Now(); }
  std::string FormatShortDate(const updater::platform::LocalTime& t) override {
    return real_.FormatShortDate(t);
  }
  std::string FormatLongTime(const updater::platform::LocalTime& t) override {
    return real_.FormatLongTime(t);
  }
  void Sleep(std::uint32_t milliseconds) override {
    const auto start = ::Clock::now();
    real_.Sleep(milliseconds);
    Count(start);
  }
  // A wait that began at start and ends now.
  void Count(::Clock::time_point start) {
    const double seconds = bench::SecondsSince(start);
    asleep += seconds;
    sleeps.push_back({std::chrono::duration<double>(start - runStart).count(), seconds});
  }
  std::uint64_t MonotonicMs() override { return real_.MonotonicMs(); }

  double asleep = 0;
  // Each sleep: when it began after runStart, and how long it took.
  std::vector<std::pair<double, double>> sleeps;
  ::Clock::time_point runStart = ::Clock::now();

 private:
  updater::platform::Clock& real_;
};

// The real service manager with the time of its start and stop calls
// counted: on Linux they block until the server process has started or
// ended, where Windows's return at once and the run polls, asleep.
class WaitingServices : public updater::platform::ServiceControl {
 public:
  WaitingServices(updater::platform::ServiceControl& real, PauseClock& clock)
      : real_(real), clock_(clock) {}
  updater::platform::Handle OpenManager(const std::string& machine) override {
    return real_.OpenManager(machine);
  }
  updater::platform::Handle OpenService(updater::platform::Handle manager, const std::string& name,
                                        std::uint32_t access) override {
    return real_.OpenService(manager, name, access);
  }
  bool StartService(updater::platform::Handle service) override {
    const auto start = ::Clock::now();
    const bool started = real_.StartService(service);
    clock_.Count(start);
    return started;
  }
  bool StopService(updater::platform::Handle service, updater::platform::ServiceStatus& status) override {
    const auto start = ::Clock::now();
    const bool stopped = real_.StopService(service, status);
    clock_.Count(start);
    return stopped;
  }
  bool QueryStatus(updater::platform::Handle service, updater::platform::ServiceStatus& status) override {
    return real_.QueryStatus(service, status);
  }
  void CloseHandle(updater::platform::Handle handle) override { real_.CloseHandle(handle); }

 private:
  updater::platform::ServiceControl& real_;
  PauseClock& clock_;
};

// The build's folder of the executor library stands in for the program's
// own folder, where the engine looks for it.
class LibraryFolder : public updater::platform::Folders {
 public:
  std::string ExecutableFolder() override { return SCRIPTEXEC_LIBRARY_FOLDER; }
  std::size_t GetWindowsDirectory(std::string& folder, std::size_t size) override {
    return updater::platform::DefaultEnv().folders.GetWindowsDirectory(folder, size);
  }
  std::string CurrentFolder() override { return updater::platform::DefaultEnv().folders.CurrentFolder(); }
};

class NullPane : public updater::LogPane {
 public:
  void AddLine(const std::string&) override {}
};

// Answers Yes (or OK) at once and keeps the time of every log line and the
// first and last progress report of each phase.
class TimingHost : public updater::UpdateHost {
 public:
  explicit TimingHost(Clock::time_point start) : start_(start) {
    profile_ = {"libfbclient.so.2", sample::kDatabaseFile, "Velmora.exe", "localhost/3051:", 2, "Velmora"};
  }
  const updater::ProfileValues& Profile() override { return profile_; }
  void SaveExceptionToLog(const std::string& message) override {
    lines.push_back({bench::SecondsSince(start_), message});
  }
  updater::DialogButton ShowDialog(const updater::DialogRequest& request) override {
    return std::find(request.buttons.begin(), request.buttons.end(), updater::DialogButton::Yes) !=
                   request.buttons.end()
               ? updater::DialogButton::Yes
               : updater::DialogButton::Ok;
  }
  void SetStatusCaption(const std::string&) override {}
  updater::LogPane& ScriptLog() override { return pane_; }
  void ReportProgress(updater::ProgressPhase phase, std::uint64_t, std::uint64_t) override {
    auto& span = progress[phase];
    const double now = bench::SecondsSince(start_);
    if (!span.first) span.first = now;
    span.last = now;
  }
  void ProcessMessages() override {}

  struct Line {
    double at;
    std::string text;
  };
  struct Span {
    std::optional<double> first;
    double last = 0;
  };
  std::vector<Line> lines;
  std::map<updater::ProgressPhase, Span> progress;

  // From the line that begins with `from` to the line that begins with `to`
  // (or the next line when `to` is empty); 0 when the run had no such step.
  double Between(const std::string& from, const std::string& to) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].text.rfind(from, 0) != 0) continue;
      for (std::size_t j = i + 1; j < lines.size(); ++j) {
        if (to.empty() || lines[j].text.rfind(to, 0) == 0) return lines[j].at - lines[i].at;
      }
    }
    return 0;
  }

 private:
  Clock::time_point start_;
  updater::ProfileValues profile_;
  NullPane pane_;
};

struct Shares {
  double total = 0, pauses = 0, script = 0, unpack = 0, backup = 0, backupCopy = 0, restore = 0,
         restoreCopy = 0, serverRequests = 0;
  // The client library's own pause as the run frees it at its end: it
  // sleeps 50 ms as it shuts down, whoever its caller.
  double libraryShutdown = 0;
  double AllPauses() const { return pauses + libraryShutdown; }
  double Remainder() const { return total - AllPauses() - script - unpack - backup - restore; }
  double OwnRemainder() const { return Remainder() - serverRequests; }
  double Working() const { return total - AllPauses(); }
};

// One RunUpdate with its shares. A run that fails otherwise than by the
// expected rollback ends the bench.
Shares TimedRun(const std::string& folder, bool expectRollback) {
  updater::platform::Env& real = updater::platform::DefaultEnv();
  PauseClock clock(real.clock);
  WaitingServices services(real.services, clock);
  LibraryFolder folders;
  bench::TimedClientLibraries libraries(real.libraries);
  bench::TimedClientLibraries::Reset();
  updater::platform::Env env{services, real.registry, real.processes, real.files,
                             clock,    libraries,     real.resources, folders};
  const auto start = Clock::now();
  clock.runStart = start;
  TimingHost host(start);
  updater::UpdateEngine engine(env, host);
  std::string failure;
  try {
    engine.RunUpdate(folder, std::getenv("FIREBIRD_TEST_PASSWORD"));
  } catch (const updater::GeneralError& error) {
    failure = error.Message();
  }
  Shares shares;
  shares.total = bench::SecondsSince(start);
  const bool asExpected = expectRollback ? engine.LastRun().restoreComplete && failure.empty()
                                         : engine.LastRun().installed && failure.empty();
  if (!asExpected) {
    std::fprintf(stderr, "the run did not end as expected: %s\n", failure.c_str());
    for (const auto& line : host.lines) std::fprintf(stderr, "  %7.2f %s\n", line.at, line.text.c_str());
    std::exit(1);
  }
  // RUN_BENCH_VERBOSE=1 shows when each log line came, and how much of the
  // time up to the next one was not asleep.
  if (std::getenv("RUN_BENCH_VERBOSE")) {
    for (std::size_t i = 0; i < host.lines.size(); ++i) {
      const double from = host.lines[i].at;
      const double to = i + 1 < host.lines.size() ? host.lines[i + 1].at : shares.total;
      double asleep = 0;
      for (const auto& [at, seconds] : clock.sleeps) {
        if (at >= from && at < to) asleep += seconds;
      }
      const std::string& line = host.lines[i].text;
      std::size_t cut = std::min<std::size_t>(line.size(), 100);
      // No broken letter at the cut: it falls before a letter's first byte.
      while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      const std::string text = line.substr(0, cut);
      std::printf("  %7.2f s  awake %5.2f s  %s\n", from, to - from - asleep, text.c_str());
    }
  }
  shares.pauses = clock.asleep;
  shares.libraryShutdown = bench::TimedClientLibraries::UnloadSeconds();
  shares.serverRequests =
      bench::TimedClientLibraries::Figures()[static_cast<std::size_t>(bench::CallGroup::kServerRequest)]
          .seconds;
  shares.script = host.Between("Выполненяется скрипт синхронизации структуры проекта", "");
  // The temporary tree's step writes the package's archive of client
  // files and runs it to unpack them: a copy of the package's files.
  shares.unpack = host.Between("Создание временной структуры каталогов.",
                               "Завершено создание временной структуры каталогов.");
  shares.backup = host.Between("Создание резервной копии программы",
                               "Завершено создание резервной копии программы");
  shares.restore = host.Between("Восстановление каталогов программы из резервной копии.",
                                "Завершено восстановление каталогов программы из резервной копии.");
  const auto copySpan = [&](updater::ProgressPhase phase) {
    const auto found = host.progress.find(phase);
    return found == host.progress.end() || !found->second.first ? 0.0
                                                                : found->second.last - *found->second.first;
  };
  shares.backupCopy = copySpan(updater::ProgressPhase::Backup);
  shares.restoreCopy = copySpan(updater::ProgressPhase::Restore);
  return shares;
}

void Print(const char* name, const Shares& s) {
  const double working = s.Working();
  const auto share = [&](double part) { return 100.0 * part / working; };
  std::printf("%s: %.2f s (load %s)\n", name, s.total, MachineLoad().c_str());
  std::printf("  pauses and service waits %6.2f s\n", s.pauses);
  std::printf("  the client library's shutdown %4.2f s  (its own fixed pause as the run frees it)\n",
              s.libraryShutdown);
  std::printf("  not pauses              %7.2f s  100%%\n", working);
  std::printf("  script                  %7.2f s  %5.1f%%\n", s.script, share(s.script));
  std::printf(
      "  unpacking client files  %7.2f s  %5.1f%%  (the package's archive written out and "
      "run)\n",
      s.unpack, share(s.unpack));
  std::printf(
      "  backup                  %7.2f s  %5.1f%%  (copying %.2f s, the rest writes it "
      "through and compares it)\n",
      s.backup, share(s.backup), s.backupCopy);
  if (s.restore > 0) {
    std::printf("  restore                 %7.2f s  %5.1f%%  (copying %.2f s)\n", s.restore,
                share(s.restore), s.restoreCopy);
  }
  std::printf(
      "  remainder               %7.2f s  %5.1f%%  (target at most 10%%; %.1f%% with the "
      "library's shutdown counted in)\n",
      s.Remainder(), share(s.Remainder()),
      100.0 * (s.Remainder() + s.libraryShutdown) / (working + s.libraryShutdown));
  std::printf("    the server's answers  %7.2f s  %5.1f%%  (attachments, users, shutdown, online)\n",
              s.serverRequests, share(s.serverRequests));
  std::printf("    the engine's own      %7.2f s  %5.1f%%\n", s.OwnRemainder(), share(s.OwnRemainder()));
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The sample installation with its database grown by a table of
// incompressible blobs to about `megabytes`, laid out once and kept in the
// server's files folder for later runs.
fs::path Template(std::uint64_t megabytes) {
  const fs::path folder = fs::path(SERVER_FILES_FOLDER) / ("run-bench-" + std::to_string(megabytes) + "mb");
  if (fs::exists(folder / "ready")) return folder;
  fs::remove_all(folder);
  fs::create_directories(folder.parent_path());
  std::printf("laying out %s once\n", folder.c_str());
  if (Run(Quoted(SAMPLE_INSTALLATION) + " " + Quoted(folder.string()) + " >/dev/null") != 0) {
    std::fprintf(stderr, "cannot lay out the sample installation\n");
    std::exit(1);
  }
  const std::string database = "localhost/3051:" + (folder / "DB_Data" / sample::kDatabaseFile).string();
  const std::uintmax_t size = fs::file_size(folder / "DB_Data" / sample::kDatabaseFile);
  if (megabytes * 1024 * 1024 > size) {
    // Rows of 8,000 bytes that no record compression shrinks: one page each.
    const std::uint64_t rows = (megabytes * 1024 * 1024 - size) / 8192;
    const isql::Result grown = isql::RunText(
        "CREATE TABLE BENCH_BULK (ID INTEGER NOT NULL, DATA VARCHAR(8000) CHARACTER SET OCTETS);\n"
        "COMMIT;\n"
        "SET TERM ^;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
        "  WHILE (I < " +
            std::to_string(rows) +
            ") DO BEGIN\n"
            "    INSERT INTO BENCH_BULK VALUES (:I, LPAD('', 8000, UUID_TO_CHAR(GEN_UUID())));\n"
            "    I = I + 1;\n"
            "  END\n"
            "END^\n"
            "SET TERM ;^\n"
            "COMMIT;\n",
        database);
    if (grown.exitCode != 0) {
      std::fprintf(stderr, "cannot grow the database: %s\n", grown.err.c_str());
      std::exit(1);
    }
  }
  std::FILE* ready = std::fopen((folder / "ready").c_str(), "w");
  if (ready) std::fclose(ready);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [rounds, 1]\n", argv[0]);
    return 2;
  }
  try {
    isql::UseTestCredentials();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  const int rounds = argc == 2 ? std::max(1, std::atoi(argv[1])) : 1;
  const char* databaseMb = std::getenv("RUN_BENCH_DATABASE_MB");
  const std::uint64_t megabytes = databaseMb ? std::strtoull(databaseMb, nullptr, 10) : 1024;
  const fs::path source = Template(megabytes);
  std::printf("installation: %s, database %.0f MB\n", source.c_str(),
              fs::file_size(source / "DB_Data" / sample::kDatabaseFile) / 1048576.0);
  const fs::path work = fs::path(SERVER_FILES_FOLDER) / ("run-bench-" + std::to_string(::getpid()));

  std::optional<Shares> bestUpdate, bestRollback;
  for (int round = 1; round <= rounds; ++round) {
    fs::remove_all(work);
    fs::create_directories(work);
    const fs::path installation = work / "Velmora";
    if (Run("cp -a " + Quoted(source.string()) + " " + Quoted(installation.string())) != 0) return 1;
    fs::remove(installation / "ready");
    std::printf("round %d\n", round);
    const Shares update = TimedRun(installation.string(), false);
    Print("update to 8.0", update);
    // The same package again stops at the version gate and rolls back.
    const Shares rollback = TimedRun(installation.string(), true);
    Print("rolled back run", rollback);
    if (!bestUpdate || update.Working() < bestUpdate->Working()) bestUpdate = update;
    if (!bestRollback || rollback.Working() < bestRollback->Working()) bestRollback = rollback;
  }
  fs::remove_all(work);
  if (rounds > 1) {
    Print("best update to 8.0", *bestUpdate);
    Print("best rolled back run", *bestRollback);
  }
  std::printf("peak resident size of the process: %.1f MB (target under 64 MB)\n",
              PeakResidentKilobytes() / 1024.0);
  return 0;
}
