// Speed of the script executor against Firebird's isql on the sample
// package, on the same server in the same run; and against its floor, the
// server's own CPU time, on a data-heavy script, with where the rest of its
// time goes.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/DataScript.h"
#include "bench/Measures.h"
#include "bench/TimedClientCalls.h"
#include "platform/Env.h"
#include "scriptexec/ConnectString.h"
#include "scriptexec/ScriptExecApi.h"
#include "scriptexec/ScriptExecutor.h"
#include "scriptexec/StatementSplitter.h"
#include "tests/support/Isql.h"
#include "tools/sample/Scripts.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::OwnCpuSeconds;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seconds one split of the script takes.
double MeasureSplitter(const std::string& script) {
  std::size_t statements = 0;
  int rounds = 0;
  const auto start = Clock::now();
  do {
    statements = scriptexec::SplitScript(script).statements.size();
    ++rounds;
  } while (bench::SecondsSince(start) < 2.0);
  const double seconds = bench::SecondsSince(start);
  std::printf("splitter: %zu statements, %.1f MB in %d rounds, %.0f MB/s\n", statements,
              script.size() / 1e6, rounds, script.size() * rounds / seconds / 1e6);
  return seconds / rounds;
}

// A fresh copy of the database that the server (user firebird) may open.
std::string FreshCopy(const fs::path& source, const fs::path& folder, const std::string& name) {
  const fs::path target = folder / name;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  return "localhost/3051:" + target.string();
}

// CPU seconds the Firebird server processes have used so far: the part of
// a run's time that no client can save.
double ServerCpuSeconds() {
  double total = 0;
#if defined(__linux__)
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "fbsrvvlmr" && name != "firebird" && name != "fbserver") continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) stime = std::stod(field);
    }
    total += (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
#endif
  return total;
}

constexpr const char* kClientLibrary = "libfbclient.so.2";

int g_failures = 0;
std::string g_firstFailure;

std::int32_t SCRIPTEXEC_CALL OnConnectError(const char* message) {
  std::fprintf(stderr, "connect: %s\n", message);
  return 0;
}
std::int32_t SCRIPTEXEC_CALL OnStatementError(const char* statement, const char* message) {
  if (g_failures++ == 0)
    g_firstFailure = std::string(message) + "\n" + std::string(statement).substr(0, 300);
  return 0;
}
Clock::time_point g_start;
bool g_verbose = std::getenv("SCRIPTEXEC_BENCH_VERBOSE") != nullptr;
// With SCRIPTEXEC_BENCH_VERBOSE set, the progress lines with their times.
std::int32_t SCRIPTEXEC_CALL OnText(std::int32_t done, const char* text) {
  if (g_verbose) {
    std::printf("  %6.2f s  server CPU %6.2f s  %6d  %s\n", bench::SecondsSince(g_start),
                ServerCpuSeconds(), done, text);
  }
  return 0;
}
std::int32_t SCRIPTEXEC_CALL OnStep(std::int32_t, std::int32_t succeeded) { return succeeded == 1 ? 0 : 1; }

// SCRIPTEXEC_BENCH_LIBRARY names another build of the library to measure.
std::string LibraryFile() {
  const char* other = std::getenv("SCRIPTEXEC_BENCH_LIBRARY");
  return other ? other : SCRIPTEXEC_LIBRARY;
}

double RunExecutor(const std::string& database, const std::string& script) {
  auto& libraries = updater::platform::DefaultEnv().libraries;
  const auto library = libraries.Load(LibraryFile());
  if (!library) {
    std::fprintf(stderr, "cannot load %s: %s\n", LibraryFile().c_str(), libraries.LastError().c_str());
    std::exit(1);
  }
  auto connect = reinterpret_cast<decltype(&Connect)>(libraries.Symbol(library, "Connect"));
  auto exec = reinterpret_cast<decltype(&ExecScriptText)>(libraries.Symbol(library, "ExecScriptText"));

  scriptexec::ConnectParams params;
  params.database = database;
  params.password = std::getenv("FIREBIRD_TEST_PASSWORD");
  params.userName = "SYSDBA";
  params.characterSet = "WIN1251";
  params.clientLibrary = kClientLibrary;

  const auto start = g_start = Clock::now();
  if (connect(scriptexec::WriteConnectString(params).c_str(), OnConnectError) != 0) std::exit(1);
  exec(script.c_str(), OnStatementError, OnText, OnStep);
  const double seconds = bench::SecondsSince(start);
  libraries.Unload(library);
  if (g_failures)
    std::fprintf(stderr, "executor: %d failures, first:\n%s\n", g_failures, g_firstFailure.c_str());
  return seconds;
}

std::string Version(const std::string& database) {
  try {
    return isql::Value(database, "select Versio || '.' || Sub_Versio from Attrs");
  } catch (const std::exception&) {
    return isql::Value(database, "select Versio || '.?' from Attrs");
  }
}

struct Round {
  double isqlSeconds = 0, isqlServer = 0;
  double executorSeconds = 0, executorServer = 0, executorOwn = 0;
  bool ok = false;
};

// One round on fresh copies of the sample database: isql-fb, then the
// executor.
Round RunRound(const fs::path& sample, const fs::path& work, const std::string& script, int number) {
  const std::string isqlDatabase = FreshCopy(sample / "Velmora.fdb", work,
                                             "isql-" + std::to_string(number) + ".fdb");
  const std::string executorDatabase = FreshCopy(sample / "Velmora.fdb", work,
                                                 "executor-" + std::to_string(number) + ".fdb");
  // isql knows no RECONNECT: its script connects again by name, here to its
  // own copy.
  const fs::path isqlScript = work / "update-isql.sql";
  std::ofstream(isqlScript, std::ios::binary)
      << sample::UpdateScript80(sample::ScriptFlavour::Isql, isqlDatabase);

  Round round;
  double server = ServerCpuSeconds();
  auto start = Clock::now();
  const isql::Result isqlResult = isql::RunFile(isqlScript.string(), isqlDatabase);
  round.isqlSeconds = bench::SecondsSince(start);
  round.isqlServer = ServerCpuSeconds() - server;
  if (isqlResult.exitCode != 0) std::fprintf(stderr, "isql-fb: %s\n", isqlResult.err.c_str());

  g_failures = 0;
  server = ServerCpuSeconds();
  const std::clock_t ownCpu = std::clock();
  round.executorSeconds = RunExecutor(executorDatabase, script);
  round.executorServer = ServerCpuSeconds() - server;
  round.executorOwn = static_cast<double>(std::clock() - ownCpu) / CLOCKS_PER_SEC;

  const std::string isqlVersion = Version(isqlDatabase);
  const std::string executorVersion = Version(executorDatabase);
  round.ok = isqlResult.exitCode == 0 && g_failures == 0 && isqlVersion == "8.0" &&
             executorVersion == "8.0";
  std::printf(
      "round %d: isql-fb %.2f s (server CPU %.2f s, at %s), executor %.2f s "
      "(server CPU %.2f s, own CPU %.2f s, at %s), ratio %.2f\n",
      number, round.isqlSeconds, round.isqlServer, isqlVersion.c_str(), round.executorSeconds,
      round.executorServer, round.executorOwn, executorVersion.c_str(),
      round.isqlSeconds / round.executorSeconds);
  return round;
}

// An empty WIN1251 database like the sample's (no synchronous writes),
// made once per bench run for the data-heavy script's rounds.
fs::path MakeEmptyDatabase(const fs::path& work) {
  const fs::path file = work / "data-empty.fdb";
  const std::string database = "localhost/3051:" + file.string();
  const isql::Result made = isql::RunText(
      "CREATE DATABASE '" + database + "' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1251;\n", "");
  if (made.exitCode != 0) {
    std::fprintf(stderr, "cannot create %s: %s\n", database.c_str(), made.err.c_str());
    std::exit(1);
  }
  if (std::system(("gfix -write async '" + database + "'").c_str()) != 0) std::exit(1);
  return file;
}

struct DataRound {
  double seconds = 0, server = 0, own = 0, unload = 0;
  std::string checksum;
  double Ratio() const { return seconds / server; }
};

// The data-heavy script through the library on a fresh empty database: its
// wall time against the CPU time the server spent on it.
DataRound RunDataRound(const fs::path& empty, const fs::path& work, const std::string& script, int number) {
  const std::string database = FreshCopy(empty, work, "data-" + std::to_string(number) + ".fdb");
  g_failures = 0;
  DataRound round;
  // An update holds the client library from before its downtime to its
  // end, so its script neither loads nor frees it; freeing it is a fixed
  // pause of the library's own (it sleeps 50 ms as it shuts down), printed
  // apart.
  auto& libraries = updater::platform::DefaultEnv().libraries;
  const auto client = libraries.Load(kClientLibrary);
  if (!client) {
    std::fprintf(stderr, "cannot load %s: %s\n", kClientLibrary, libraries.LastError().c_str());
    std::exit(1);
  }
  const double server = ServerCpuSeconds();
  const double own = OwnCpuSeconds();
  round.seconds = RunExecutor(database, script);
  round.server = ServerCpuSeconds() - server;
  round.own = OwnCpuSeconds() - own;
  const auto unloadStart = Clock::now();
  libraries.Unload(client);
  round.unload = bench::SecondsSince(unloadStart);
  round.checksum = g_failures == 0 ? isql::Value(database, bench::DataScriptChecksumQuery()) : "";
  std::printf(
      "data round %d: executor %.2f s, server CPU %.2f s, own CPU %.2f s, "
      "ratio %.2f (load %s); the client library's unload after it %.3f s\n",
      number, round.seconds, round.server, round.own, round.Ratio(), bench::MachineLoad().c_str(),
      round.unload);
  return round;
}

// The same script through isql-fb, once: what the tables must hold after it.
std::string RunDataWithIsql(const fs::path& empty, const fs::path& work, const std::string& script) {
  const std::string database = FreshCopy(empty, work, "data-isql.fdb");
  const fs::path file = work / "data-isql.sql";
  std::ofstream(file, std::ios::binary) << script;
  const double server = ServerCpuSeconds();
  const auto start = Clock::now();
  const isql::Result result = isql::RunFile(file.string(), database);
  const double seconds = bench::SecondsSince(start);
  std::printf("data, isql-fb: %.2f s, server CPU %.2f s\n", seconds, ServerCpuSeconds() - server);
  if (result.exitCode != 0) {
    std::fprintf(stderr, "isql-fb: %s\n", result.err.c_str());
    return "";
  }
  return isql::Value(database, bench::DataScriptChecksumQuery());
}

class CountingSink : public scriptexec::ScriptSink {
 public:
  void StatementFailed(const std::string&, const std::string& message) override {
    if (failures++ == 0) std::fprintf(stderr, "executor: %s\n", message.c_str());
  }
  void Progress(std::int32_t, const std::string&) override {}
  bool Step(std::int32_t, bool) override { return true; }
  int failures = 0;
};

// The executor in this process over a client library whose calls are timed:
// the run's time split into the splitter, each kind of client call (which
// holds the server's work and the round trips) and the executor's own rest.
void ExplainDataRun(const fs::path& empty, const fs::path& work, const std::string& script,
                    double splitSeconds) {
  auto& libraries = updater::platform::DefaultEnv().libraries;
  bench::TimedClientLibraries timed(libraries);
  // Held as an update holds it (see RunDataRound).
  const auto client = libraries.Load(kClientLibrary);
  scriptexec::ConnectParams params;
  params.database = FreshCopy(empty, work, "data-explained.fdb");
  params.password = std::getenv("FIREBIRD_TEST_PASSWORD");
  params.userName = "SYSDBA";
  params.characterSet = "WIN1251";
  params.clientLibrary = kClientLibrary;
  auto session = std::make_unique<scriptexec::Session>(timed, params);
  CountingSink sink;
  bench::TimedClientLibraries::Reset();
  const double server = ServerCpuSeconds();
  const double own = OwnCpuSeconds();
  const auto start = Clock::now();
  scriptexec::RunScript(std::move(session), script, sink);
  const double seconds = bench::SecondsSince(start);
  const double serverCpu = ServerCpuSeconds() - server;
  const double ownCpu = OwnCpuSeconds() - own;
  if (client) libraries.Unload(client);
  double inCalls = 0;
  std::printf(
      "where the time goes (one run with timed client calls, %.2f s, server CPU %.2f s, "
      "own CPU %.2f s, %d failures):\n",
      seconds, serverCpu, ownCpu, sink.failures);
  const auto& figures = bench::TimedClientLibraries::Figures();
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const bench::CallFigures& f = figures[i];
    inCalls += f.seconds;
    std::printf("  %-36s %6llu calls %7.3f s %7.1f us each\n",
                bench::CallGroupName(static_cast<bench::CallGroup>(i)),
                static_cast<unsigned long long>(f.calls), f.seconds,
                f.calls ? f.seconds / f.calls * 1e6 : 0.0);
  }
  std::printf("  %-36s %7.3f s (server CPU %.3f s, the rest waits and client library)\n",
              "all client calls", inCalls, serverCpu);
  std::printf("  %-36s %7.3f s\n", "splitter", splitSeconds);
  std::printf("  %-36s %7.3f s\n", "executor's own rest", seconds - inCalls - splitSeconds);
}

}  // namespace

// The sample update against isql-fb, fastest rounds compared.
bool CompareWithIsql(const fs::path& sample, const fs::path& work, int rounds) {
  const std::string script = ReadAll(sample / "update-8.0.sql");
  MeasureSplitter(script);
  // The server is shared: the fastest round of each is the one least
  // disturbed by others.
  double bestIsql = 1e9, bestExecutor = 1e9;
  bool ok = true;
  for (int number = 1; number <= rounds; ++number) {
    const Round round = RunRound(sample, work, script, number);
    ok = ok && round.ok;
    bestIsql = std::min(bestIsql, round.isqlSeconds);
    bestExecutor = std::min(bestExecutor, round.executorSeconds);
  }
  std::printf("isql-fb:  %.2f s (fastest of %d)\n", bestIsql, rounds);
  std::printf("executor: %.2f s (fastest of %d)\n", bestExecutor, rounds);
  std::printf("ratio:    %.2f times faster than isql-fb\n", bestIsql / bestExecutor);
  return ok;
}

// The data-heavy script: the executor's wall time against the server's CPU
// time in the same round (target: at most 1.25), results compared with
// isql-fb's, and where the time goes.
bool CompareWithServerCpu(const fs::path& work, int rounds) {
  const bench::DataScript data = bench::MakeDataScript();
  std::printf("data script: %d statements, %.1f MB\n", data.statements, data.text.size() / 1e6);
  const double splitSeconds = MeasureSplitter(data.text);
  const fs::path empty = MakeEmptyDatabase(work);
  // SCRIPTEXEC_BENCH_SKIP_ISQL=1 compares the rounds with the first one
  // instead, for quick comparisons of builds.
  const bool withIsql = std::getenv("SCRIPTEXEC_BENCH_SKIP_ISQL") == nullptr;
  std::string expected = withIsql ? RunDataWithIsql(empty, work, data.text) : "";
  bool ok = !withIsql || !expected.empty();
  DataRound best;
  for (int number = 1; number <= rounds; ++number) {
    const DataRound round = RunDataRound(empty, work, data.text, number);
    if (!withIsql && number == 1) expected = round.checksum;
    if (round.checksum != expected || expected.empty()) {
      std::fprintf(stderr, "data round %d left %s, isql-fb %s\n", number, round.checksum.c_str(),
                   expected.c_str());
      ok = false;
    }
    if (number == 1 || round.Ratio() < best.Ratio()) best = round;
  }
  std::printf(
      "data script: executor %.2f s against server CPU %.2f s in the same round, "
      "ratio %.2f (target at most 1.25; best of %d)\n",
      best.seconds, best.server, best.Ratio(), rounds);
  ExplainDataRun(empty, work, data.text, splitSeconds);
  return ok;
}

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s <folder of make-sample-database.sh> [rounds, 3]\n", argv[0]);
    return 2;
  }
  try {
    isql::UseTestCredentials();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  const fs::path sample = fs::absolute(argv[1]);
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
  const fs::path work = fs::temp_directory_path() / ("scriptexec-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::permissions(work, fs::perms::all);

  // SCRIPTEXEC_BENCH_PART=sample or data runs one part alone.
  const char* part = std::getenv("SCRIPTEXEC_BENCH_PART");
  const std::string only = part ? part : "";
  bool ok = true;
  if (only.empty() || only == "sample") ok = CompareWithIsql(sample, work, rounds) && ok;
  if (only.empty() || only == "data") ok = CompareWithServerCpu(work, rounds) && ok;
  // SCRIPTEXEC_BENCH_KEEP keeps the databases for a look at what differs.
  if (std::getenv("SCRIPTEXEC_BENCH_KEEP")) {
    std::printf("kept: %s\n", work.c_str());
  } else {
    fs::remove_all(work);
  }
  return ok ? 0 : 1;
}
