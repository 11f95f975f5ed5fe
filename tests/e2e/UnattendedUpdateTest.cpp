// Whole updates through velmora-update on the real server, on copies of
// the sample 7.1 installation. Each test that stops the service pays two
// 15-second pauses, so the runs are grouped: one test per installation
// carries several checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <filesystem>
#include <fstream>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Isql.h"
#include "tests/support/RunLogLines.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Each test builds a Workspace, runs the updater against it as a command, and judges the run by
// exit code, output text, files on disk and the database as isql sees it. Snapshots taken before a
// run are the expected values after it, so a refusal must leave them equal and an update may
// differ only in known places. Steps within a test share one installation and depend on their
// order: a later step starts from what the earlier one left. All workspaces use the machine's one
// Firebird server, so a test that stops it has to leave it running.
const std::string kPackage = SAMPLE_PACKAGE_FOLDER;
// Matched byte for byte, including the two double spaces and the trailing space. Tidying the text
// here would make the search fail.
const std::string kLongShutdownMessage =
    "Программе обновления не удалось перевести базу данных (сервер) в однопользовательский "
    "режим (Shutdown mode). Возможная причина - база данных (сервер)  уже находится в "
    "однопользовательском  режиме. ";

// An exact substring search, so case and spacing count. An empty piece is found in any text.
bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// Whether wanted appear in entries in this order (others may lie between).
bool InOrder(const std::vector<std::string>& entries, const std::vector<std::string>& wanted) {
  // One forward pass that never goes back. With entries A, B, C, the wanted lines A, C are found;
  // C, A are not, because after C the search has already reached the end.
  auto at = entries.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, entries.end(), line);
    // Returning here also keeps the step below from moving past the end.
    if (at == entries.end()) return false;
    // Steps past the match so that one entry cannot serve twice: wanted A, A fails on entries A,
    // B.
    ++at;
  }
  return true;
}

namespace runlog = updater::testsupport;
// The order of the groups is itself checked, since InOrder walks this list from front to back: the
// backup has to end before the first server or client update line. It holds both server and client
// lines, so it fits a run on an installation with both parts.
const std::vector<std::string> kSuccessfulRunEntries = runlog::JoinLines(
    {runlog::kInitLines,
     runlog::kUsersCheckLines,
     runlog::kServerPreparationLines,
     runlog::kTreeLines,
     {runlog::kBackupBegins, runlog::kBackupEnds},
     runlog::kServerUpdateLines,
     runlog::kClientUpdateLines,
     runlog::kClosingLines});

// The client files that the update leaves as they were.
std::map<std::string, std::string> OtherClientFiles(const std::string& program) {
  // Keys are paths relative to the program folder, which lets trees from different places be
  // compared. Erasing a name that is absent does nothing, so a lost Velmora.exe goes unnoticed
  // here; the tests compare both replaced files with the package separately.
  std::map<std::string, std::string> files = TreeContent(program);
  files.erase("Velmora.exe");
  files.erase("Velmora.chm");
  return files;
}

// The second run needs the 8.0 database the first one leaves, so neither half can be moved to a
// test of its own without repeating the update.
TEST(UnattendedUpdate, UpdatesThenASecondRunStopsAtTheGateAndRollsBack) {
  const Workspace work(Parts::Both);
  // Taken before the first run, as it serves twice: for the files the update must not touch, and
  // for the backup, which must hold the complete old tree.
  const auto programBefore = TreeContent(work.Program());
  const std::string report = work.Root() + "/report.json";

  const Outcome first = work.Run({"--yes", "--report", report, work.Installation()});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(isql::Value(work.Database(), "select VERSIO || '.' || SUB_VERSIO from ATTRS"), "8.0");
  // "0" is the mode of a database open to everyone, the same value expected after --online.
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.exe"), ReadFile(kPackage + "/Velmora.exe"));
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.chm"), ReadFile(kPackage + "/Velmora.chm"));
  {
    // The two replaced files are dropped from both sides, so what is compared is the rest of the
    // tree, and a file added, lost or altered there shows up.
    auto others = programBefore;
    others.erase("Velmora.exe");
    others.erase("Velmora.chm");
    EXPECT_EQ(OtherClientFiles(work.Program()), others);
  }
  const std::vector<std::string> temporary = NamesStartingWith(work.Installation(), "Tmp$");
  // Stops the test unless there is exactly one folder, because temporary[0] is read next.
  ASSERT_EQ(temporary.size(), 1u);
  const std::string tmp = work.Installation() + "/" + temporary[0];
  EXPECT_EQ(TreeContent(tmp + "/Old/Program"), programBefore);
  EXPECT_TRUE(fs::exists(tmp + "/Old/DB_Data/Velmora.fdb"));
  // The run clears away its New folder but keeps Old, which is the backup named in the report.
  EXPECT_FALSE(fs::exists(tmp + "/New"));
  EXPECT_TRUE(InOrder(work.LogEntries(), kSuccessfulRunEntries));
  // Log lines on standard output, in UTF-8.
  EXPECT_TRUE(Contains(first.out, "Служба FireBird запущена."));
  const std::string json = ReadFile(report);
  EXPECT_TRUE(Contains(json, "\"exitCode\": 0")) << json;
  EXPECT_TRUE(Contains(json, "\"outcome\": \"updated\"")) << json;
  EXPECT_TRUE(Contains(json, "\"result\": \"updated\"")) << json;
  // An exact count for this package's script. A script that runs a different number of statements
  // needs this number changed with it.
  EXPECT_TRUE(Contains(json, "\"run\": true, \"statementsRun\": 21006, \"failedStatements\": 0")) << json;
  EXPECT_TRUE(Contains(json, "\"backupFolder\": \"" + tmp + "/Old\"")) << json;
  // ISC_PASSWORD has to be set in the test's environment, since no string can be built from a null
  // pointer.
  EXPECT_FALSE(Contains(json, std::getenv("ISC_PASSWORD"))) << "the report holds no password";

  // The package's gate refuses an 8.0 database: the run rolls back.
  const std::string databaseBefore = DatabaseFingerprint(work.Database());
  // Both snapshots are taken after the first update: the rollback must return to the 8.0 state it
  // started from, not to the sample's 7.1.
  const auto programAfterFirst = TreeContent(work.Program());
  const std::string secondReport = work.Root() + "/second.json";
  const Outcome second = work.Run({"--yes", "--report", secondReport, work.Installation()});
  // Exit code 2 means the run began, failed and was rolled back. Refusals that come before any
  // change give 1, and a declined run gives 4.
  EXPECT_EQ(second.exitCode, 2) << second.out << second.err;
  const std::string secondJson = ReadFile(secondReport);
  EXPECT_TRUE(Contains(secondJson, "\"outcome\": \"failed, rolled back\"")) << secondJson;
  EXPECT_TRUE(Contains(secondJson, "\"result\": \"rolled-back\"")) << secondJson;
  // A single failed statement is enough to roll back the whole run, client files included.
  EXPECT_TRUE(Contains(secondJson, "\"failedStatements\": 1")) << secondJson;
  EXPECT_TRUE(Contains(second.err, "не соответствует версии базы данных")) << second.err;
  EXPECT_TRUE(Contains(second.out, "Завершено восстановление каталогов программы из резервной копии."));
  // The rollback has to reopen the database as well as restore it; equal contents alone would not
  // show that.
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  EXPECT_EQ(DatabaseFingerprint(work.Database()), databaseBefore);
  EXPECT_EQ(TreeContent(work.Program()), programAfterFirst);
}

TEST(UnattendedUpdate, ClientOnlyReplacesTheTwoFilesWithoutServer) {
  const Workspace work(Parts::ClientOnly);
  const auto before = TreeContent(work.Program());
  const Outcome run = work.Run({"--yes", work.Installation()});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.exe"), ReadFile(kPackage + "/Velmora.exe"));
  EXPECT_EQ(ReadFile(work.Program() + "/Velmora.chm"), ReadFile(kPackage + "/Velmora.chm"));
  auto others = before;
  others.erase("Velmora.exe");
  others.erase("Velmora.chm");
  EXPECT_EQ(OtherClientFiles(work.Program()), others);
  const std::vector<std::string> temporary = NamesStartingWith(work.Installation(), "Tmp$");
  ASSERT_EQ(temporary.size(), 1u);
  // The backup is made without a server too, and it holds the whole program folder, not just the
  // two files that are replaced.
  EXPECT_EQ(TreeContent(work.Installation() + "/" + temporary[0] + "/Old/Program"), before);
  // The missing log line about stopping the service is the sign that a client-only run left the
  // server alone.
  EXPECT_FALSE(Contains(run.out, "Остановка службы FireBird."));
}

TEST(UnattendedUpdate, ServerOnlyCutsAnotherAttachmentOffWhenToldToProceed) {
  // Check, stop and proceed run in this order against the same live session. Proceed must come
  // last, because it cuts the session off.
  const Workspace work(Parts::ServerOnly);
  // An isql session attached for as long as the holder lives; its input is
  // a pipe that never ends.
  const std::string fifo = work.Root() + "/isql-input";
  ASSERT_EQ(std::system(("mkfifo '" + fifo + "'").c_str()), 0);
  // Opening the pipe with <> for both reading and writing returns at once instead of waiting for a
  // writer, and isql never sees the end of its input. The exec makes isql the holder's own
  // process, with no shell left in between.
  const Holder session("exec isql-fb -q '" + work.Database() + "' <>'" + fifo + "'");
  // Leaves out the connection that asks, which would otherwise count itself, and attachments
  // without a remote protocol, such as the server's internal ones.
  const std::string others =
      "select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
      "and MON$REMOTE_PROTOCOL is not null";
  // The session attaches in its own time, so the count is asked again until it is no longer 0, at
  // most 200 times. Each try is a fresh query, which gives the wait its pace.
  for (int tries = 0; tries < 200 && isql::Value(work.Database(), others) == "0"; ++tries) {
  }
  ASSERT_EQ(isql::Value(work.Database(), others), "1") << "the isql session attached";

  const std::string databaseBefore = DatabaseFingerprint(work.Database());
  // The session is attached as SYSDBA, the updater's own user, and each is
  // named with its host.
  const Outcome check = work.Run({"--check", work.Installation()});
  EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
  // The host is the loopback address "localhost" reached: IPv6 where the
  // hosts file gives localhost ::1 as well.
  const auto namedWithHost = [](const std::string& text, const std::string& before) {
    return Contains(text, before + "SYSDBA (127.0.0.1)") || Contains(text, before + "SYSDBA (::1)");
  };
  EXPECT_TRUE(namedWithHost(check.err, "[no] users: 1 attached: ")) << check.err;
  const Outcome stop = work.Run({"--yes", "--users", "stop", work.Installation()});
  // --yes does not override --users stop: an attached user ends the run with 4, the code of a
  // declined update, before a temporary folder is made.
  EXPECT_EQ(stop.exitCode, 4) << stop.out << stop.err;
  EXPECT_TRUE(namedWithHost(stop.out, "подключены следующие пользователи: ")) << stop.out;
  EXPECT_TRUE(NamesStartingWith(work.Installation(), "Tmp$").empty());
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  EXPECT_EQ(DatabaseFingerprint(work.Database()), databaseBefore);

  const std::string report = work.Root() + "/proceed.json";
  const Outcome proceed = work.Run(
      {"--yes", "--users", "proceed", "--report", report, work.Installation()});
  ASSERT_EQ(proceed.exitCode, 0) << proceed.out << proceed.err;
  // The report names whom the run cut off.
  EXPECT_TRUE(
      Contains(ReadFile(report),
               "\"attachedUsers\": [{\"user\": \"SYSDBA\", \"address\": \"127.0.0.1\"}]") ||
      Contains(ReadFile(report), "\"attachedUsers\": [{\"user\": \"SYSDBA\", \"address\": \"::1\"}]"))
      << ReadFile(report);
  EXPECT_EQ(isql::Value(work.Database(), "select VERSIO || '.' || SUB_VERSIO from ATTRS"), "8.0");
  // The session's holder is still in scope here, so a count of 0 comes from the run cutting it off
  // and not from the test ending it.
  EXPECT_EQ(isql::Value(work.Database(), others), "0");
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  const std::vector<std::string> temporary = NamesStartingWith(work.Installation(), "Tmp$");
  ASSERT_EQ(temporary.size(), 1u);
  EXPECT_FALSE(fs::exists(work.Installation() + "/" + temporary[0] + "/New"));
  // An installation with just the server part must not gain a program folder from the update.
  EXPECT_FALSE(fs::exists(work.Installation() + "/Program"));
}

// Two applications' updaters, each a copy in a folder of its own, share the
// machine's one server: while the first works on it, the second is refused
// at its start, naming the first, and the first ends as it would alone.
TEST(UnattendedUpdate, TwoCopiesOfTheUpdaterOnOneServerDoNotMeetInTheirRuns) {
  const Workspace first(Parts::ServerOnly);
  const Workspace second(Parts::ServerOnly);
  const std::string secondBefore = DatabaseFingerprint(second.Database());
  // The explicit async policy gives the run its own thread. Under the default policy it might not
  // start before get(), and the wait for the lock below would be in vain. If an assertion leaves
  // the test early, the future's destructor waits for the run, and it goes before the workspaces
  // the run uses.
  auto firstRun = std::async(std::launch::async, [&] {
    return first.Run({"--yes", "--users", "proceed", first.Installation()});
  });
  // The first holds the server once its holder's name stands beside the
  // machine's lock.
  const std::string holder = "/run/velmora-locks/NorvikFireXBirdServer.service.lock.holder";
  bool held = false;
  // Waits up to 600 times 50 ms, about 30 seconds.
  for (int tries = 0; tries < 600 && !held; ++tries) {
    // The file's existence is not enough: it must name this installation, so a holder file naming
    // another one does not end the wait.
    held = fs::exists(holder) && Contains(ReadFile(holder), first.Installation());
    if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Without the lock held, the second run would not be refused but would really update its
  // installation.
  ASSERT_TRUE(held) << "the first run took the server's lock";
  // The same options as the first run, so attached users cannot be the cause of the refusal.
  const Outcome refused = second.Run({"--yes", "--users", "proceed", second.Installation()});
  EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
  EXPECT_TRUE(Contains(refused.err, "Службу держит: программа обновления " + first.Root() +
                                        "/bin, работает с установкой " + first.Installation()))
      << refused.err;
  EXPECT_EQ(DatabaseFingerprint(second.Database()), secondBefore);
  EXPECT_TRUE(NamesStartingWith(second.Installation(), "Tmp$").empty());

  // Waits for the first run to end; its database can be judged only after that. An exception from
  // the run's thread would surface here.
  const Outcome done = firstRun.get();
  EXPECT_EQ(done.exitCode, 0) << done.out << done.err;
  EXPECT_EQ(isql::Value(first.Database(), "select VERSIO || '.' || SUB_VERSIO from ATTRS"), "8.0");
}

// What the run's lock check meets, the check finds as well: a file held
// open, and a shell (as a file manager would) whose working folder lies in
// the installation.
TEST(UnattendedUpdate, WhatHoldsTheInstallationStopsTheCheckAndTheRunAlike) {
  const Workspace work(Parts::Both);
  struct Hold {
    const char* what;
    std::string command;  // sh; touches the started mark once it holds
    std::string held;     // as the check names it
  };
  const std::string started = work.Root() + "/holder-started";
  // In both commands the mark is touched after the hold is in place. The exec turns the shell into
  // sleep, which inherits descriptor 3 or the working folder and so goes on holding it. With &&, a
  // failed cd leaves no mark.
  const Hold holds[] = {
      {"a file held open",
       "exec 3<'" + work.Program() + "/Velmora.ini'; touch '" + started + "'; exec sleep 600",
       work.Program() + "/Velmora.ini"},
      {"a working folder", "cd '" + work.Program() + "/Lang' && touch '" + started + "' && exec sleep 600",
       work.Program() + "/Lang"},
  };
  const auto programBefore = TreeContent(work.Program());
  const std::string databaseBefore = DatabaseFingerprint(work.Database());
  for (const Hold& hold : holds) {
    SCOPED_TRACE(hold.what);
    // The mark left by the first case would otherwise end the wait of the second before its holder
    // is ready. On the first pass there is nothing to remove, which is no error.
    fs::remove(started);
    // Lives for one pass of the loop, so the second case meets its own hold and not the first
    // one's as well.
    const Holder holder(hold.command);
    // At most 1000 waits of 10 ms, about 10 seconds.
    for (int waits = 0; !fs::exists(started) && waits < 1000; ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(started)) << "the holder never started";

    const Outcome check = work.Run({"--check", work.Installation()});
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_TRUE(Contains(check.err, "[no] open files: " + hold.held + " is held open")) << check.err;

    const Outcome run = work.Run({"--yes", work.Installation()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // The run names the installation folder, while the check above names the very path that is
    // held.
    EXPECT_TRUE(Contains(run.err, "Невозможно получить полный доступ к папке " + work.Installation()))
        << run.err;
    EXPECT_EQ(TreeContent(work.Program()), programBefore);
    EXPECT_TRUE(NamesStartingWith(work.Installation(), "Tmp$").empty());
    EXPECT_EQ(ShutdownMode(work.Database()), "0");
    EXPECT_EQ(DatabaseFingerprint(work.Database()), databaseBefore);
  }
}

// Runs that end before the service is touched: each is quick.
TEST(UnattendedUpdate, RefusalsThatChangeNothing) {
  // One installation serves all the cases below, which works because none of them may change it.
  const Workspace work(Parts::Both);
  const auto treeBefore = TreeContent(work.Program());
  const std::string databaseBefore = DatabaseFingerprint(work.Database());
  // Called after a case, it shows that the case changed nothing and that the next one starts from
  // the original state. The trace names the case in a failure.
  const auto unchanged = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(TreeContent(work.Program()), treeBefore);
    EXPECT_TRUE(NamesStartingWith(work.Installation(), "Tmp$").empty());
    EXPECT_EQ(ShutdownMode(work.Database()), "0");
    EXPECT_EQ(DatabaseFingerprint(work.Database()), databaseBefore);
  };

  {
    // No terminal and no --yes: the confirmation takes No, and says so.
    const Outcome run = work.Run({work.Installation()});
    // Exit code 4 stands for an update that was declined, as opposed to 1 for one that was
    // refused.
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "Продолжить обновление?")) << run.out;
    EXPECT_TRUE(Contains(run.out, "-> No (no terminal")) << run.out;
    unchanged("declined");
  }
  {
    // On a terminal the question is asked; "n" answers it.
    const Outcome run = work.RunOnTerminal({work.Installation()}, "n\n");
    EXPECT_EQ(run.exitCode, 4) << run.out;
    EXPECT_TRUE(Contains(run.out, "Продолжить обновление?")) << run.out;
    EXPECT_TRUE(Contains(run.out, "[y/n, Enter: No]")) << run.out;
    EXPECT_FALSE(Contains(run.out, "no terminal")) << run.out;
    unchanged("declined on the terminal");
  }
  {
    const std::string passwordFile = work.Root() + "/wrong-password";
    // The unnamed stream is closed at the end of this statement, so the password is on disk before
    // the updater starts.
    std::ofstream(passwordFile) << "not-the-password\n";
    const Outcome run = work.Run({"--yes", "--password-file", passwordFile, work.Installation()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_FALSE(run.err.empty());
    unchanged("wrong password");
  }
  {
    // The password typed into standard input: a wrong one is refused, the
    // right one opens the check.
    const Outcome wrong = work.RunWithTypedPassword(
        {"--check", "--password-file", "-", work.Installation()}, "not-the-password");
    EXPECT_EQ(wrong.exitCode, 1) << wrong.out << wrong.err;
    unchanged("wrong password typed");
    const Outcome typed = work.RunWithTypedPassword(
        {"--check", "--password-file", "-", work.Installation()}, std::getenv("ISC_PASSWORD"));
    EXPECT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    EXPECT_TRUE(Contains(typed.out, "[ok] users: ")) << typed.out;
    unchanged("password typed");
  }
  {
    const Outcome run = work.Run({"--yes", work.Root() + "/no-such-folder"});
    // A missing folder is a refusal with code 1, not a usage error with 64: the command line
    // itself is well formed.
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "не найден")) << run.err;
  }
  {
    const std::string report = work.Root() + "/check.json";
    const Outcome run = work.Run({"--check", "--report", report, work.Installation()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "[ok] script: ")) << run.out;
    EXPECT_TRUE(Contains(run.out, "[ok] package: ")) << run.out;
    // The test server runs Debian's configuration, which leaves the mode
    // to Firebird: Super.
    EXPECT_TRUE(Contains(run.out, "[ok] server mode: Super, Firebird's default: ")) << run.out;
    EXPECT_TRUE(Contains(ReadFile(report), "\"serverMode\": {\"mode\": \"Super\", \"source\": "))
        << ReadFile(report);
    EXPECT_TRUE(Contains(ReadFile(report), "\"attachedUsers\": []")) << ReadFile(report);
    EXPECT_TRUE(Contains(ReadFile(report), "\"outcome\": \"ready\""));
    EXPECT_FALSE(Contains(ReadFile(report), "\"result\"")) << "a check is no update run";
    EXPECT_TRUE(Contains(ReadFile(report), "\"run\": false")) << "the check runs no script";
    unchanged("check");
  }
  {
    const Holder holder("exec sleep 600 <'" + work.Program() + "/Lang/ru.lng'");
    const Outcome run = work.Run({"--check", work.Installation()});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, "[no] open files: " + work.Program() + "/Lang/ru.lng")) << run.err;
  }
  {
    const Outcome run = work.Run({"--password", "x", work.Installation()});
    // 64 is the customary code for wrong usage. A password given directly as an option is
    // rejected; the accepted ways here are a file or standard input.
    EXPECT_EQ(run.exitCode, 64);
  }
}

// What the run would meet only later, or refuse at its start, the check
// finds without changing anything.
TEST(UnattendedUpdate, TheCheckFindsWhatTheRunWouldRefuse) {
  const Workspace work(Parts::Both);
  const auto treeBefore = TreeContent(work.Program());
  // Findings that block an update are looked for on standard error, where they are marked [no];
  // those that pass go to standard output as [ok]. Each caller has to undo its obstacle
  // afterwards, or the next case and the final check would meet it too.
  const auto expectNotReady = [&](const char* what, const std::string& finding) {
    SCOPED_TRACE(what);
    const Outcome check = work.Run({"--check", work.Installation()});
    EXPECT_EQ(check.exitCode, 1) << check.out << check.err;
    EXPECT_TRUE(Contains(check.err, finding)) << check.err;
    EXPECT_EQ(TreeContent(work.Program()), treeBefore);
    EXPECT_EQ(ShutdownMode(work.Database()), "0");
  };

  {
    // An updater copied without the script executor beside it.
    const std::string executor = work.Root() + "/bin/" + fs::path(IBESCRIPT_LIBRARY).filename().string();
    fs::rename(executor, executor + ".away");
    expectNotReady("no executor", "[no] libraries: Невозможно загрузить библиотеку \"" +
                                      fs::path(IBESCRIPT_LIBRARY).filename().string() + "\"!");
    // Put back so that the later checks have a complete updater.
    fs::rename(executor + ".away", executor);
  }
  {
    // Another updater holds the installation's lock: a shell that keeps
    // the lock file's description open and locked.
    const std::string lock = work.Installation() + ".lock";
    // Opening with >> creates the lock file if needed and never empties it. Descriptor 9 passes to
    // sleep through exec, so the lock lasts as long as that process.
    const Holder holder("exec 9>>'" + lock + "'; flock -x 9 && exec sleep 600");
    // With -n flock fails at once when the lock is taken. When it succeeds, the lock is given up
    // as soon as true ends, so probing does not keep the holder out for long.
    const std::string probe = "flock -n '" + lock + "' true";
    int probes = 0;
    // Success means the lock is still free, so the loop goes on until the probe fails. The counter
    // rises only after a success, so reaching 10000 means the lock was never seen taken.
    while (std::system(probe.c_str()) == 0 && ++probes < 10000) {
    }
    ASSERT_LT(probes, 10000) << "the holder never took the lock";
    expectNotReady("locked", "[no] lock: С программой в папке");
  }
  {
    // A run that died after it found the parts.
    const std::string tree = work.Installation() + "/Tmp$151226100000";
    // Two tab-separated records with no closing one, which is how the journal of an interrupted
    // run looks. Binary mode writes the line ends exactly as given.
    std::ofstream(work.Journal(), std::ios::binary)
        << "run\t15.12.2026 10:00:00\t" << tree << "\t1\t1\r\n"
        << "parts-found\t15.12.2026 10:00:01\t" << tree << "\r\n";
    expectNotReady("interrupted", "[no] earlier run: ");
    fs::remove(work.Journal());
  }
  // With every obstacle removed the same installation passes, which shows that the findings above
  // came from the obstacles alone.
  const Outcome ready = work.Run({"--check", work.Installation()});
  EXPECT_EQ(ready.exitCode, 0) << ready.out << ready.err;
  EXPECT_TRUE(Contains(ready.out, "[ok] libraries: ")) << ready.out;
  EXPECT_TRUE(Contains(ready.out, "[ok] lock: ")) << ready.out;
  EXPECT_TRUE(Contains(ready.out, "[ok] earlier run: ")) << ready.out;
}

TEST(UnattendedUpdate, ADamagedPackageIsRefusedBeforeAnythingIsTouched) {
  const Workspace work(Parts::Both);
  const auto treeBefore = TreeContent(work.Program());
  // One byte of the script inside the updater copy, flipped.
  std::string updater = ReadFile(work.Updater());
  const std::string script = ReadFile(kPackage + "/script.sql");
  // The script lies in the updater as plain, unbroken bytes, so its first 4096 bytes are enough to
  // find where it starts.
  const std::size_t at = updater.find(script.substr(0, 4096));
  // Without a match the position would be npos, and the index below would be meaningless.
  ASSERT_NE(at, std::string::npos);
  // Offset 2048 lies in the middle of the 4096 bytes just matched, so the change surely hits the
  // script. The XOR changes the byte whatever its value, 0x41 becoming 0x40 for example, and the
  // file keeps its size.
  updater[at + 2048] = static_cast<char>(updater[at + 2048] ^ 0x01);
  // Rewriting the existing file keeps its permissions, so it can still be run. The stream closes
  // within this statement, before the updater is started from that file.
  std::ofstream(work.Updater(), std::ios::binary | std::ios::trunc) << updater;

  const Outcome run = work.Run({"--yes", work.Installation()});
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "Программа обновления повреждена")) << run.err;
  EXPECT_EQ(TreeContent(work.Program()), treeBefore);
  EXPECT_TRUE(NamesStartingWith(work.Installation(), "Tmp$").empty());
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  // The check reports the same damage as a finding about the package.
  const Outcome check = work.Run({"--check", work.Installation()});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_TRUE(Contains(check.err, "[no] package: ")) << check.err;
}

TEST(UnattendedUpdate, ModeCommandsAndAnUpdateOnADatabaseInShutdown) {
  // Each mode command is given twice: the first call changes the mode, the repeat finds it already
  // set and still succeeds with 0, so the message is what tells them apart.
  const Workspace work(Parts::Both);
  const Outcome shut = work.Run({"--shutdown", work.Installation()});
  EXPECT_EQ(shut.exitCode, 0) << shut.out << shut.err;
  EXPECT_TRUE(Contains(shut.out, "База данных переведена в однопользовательский режим.")) << shut.out;
  const Outcome again = work.Run({"--shutdown", work.Installation()});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_TRUE(Contains(again.out, "База данных уже находится в однопользовательском режиме.")) << again.out;

  const auto treeBefore = TreeContent(work.Program());
  // The update does not take over a database that someone else has put in single-user mode; it is
  // refused before a backup folder is made.
  const Outcome update = work.Run({"--yes", work.Installation()});
  EXPECT_EQ(update.exitCode, 1) << update.out << update.err;
  EXPECT_TRUE(Contains(update.err, kLongShutdownMessage)) << update.err;
  EXPECT_EQ(TreeContent(work.Program()), treeBefore);
  EXPECT_TRUE(NamesStartingWith(work.Installation(), "Tmp$").empty());

  const Outcome online = work.Run({"--online", work.Installation()});
  EXPECT_EQ(online.exitCode, 0) << online.out << online.err;
  // This message, and not the one for a database already online, shows that the refused update
  // left the shutdown in place.
  EXPECT_TRUE(Contains(online.out, "База данных переведена в многопользовательский режим."));
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  const Outcome onlineAgain = work.Run({"--online", work.Installation()});
  EXPECT_EQ(onlineAgain.exitCode, 0) << onlineAgain.out << onlineAgain.err;
  EXPECT_TRUE(Contains(onlineAgain.out, "База данных уже работает в многопользовательском режиме."))
      << onlineAgain.out;
}

// The service commands find the server in the registry; the start leaves
// it serving as before.
TEST(UnattendedUpdate, ServiceCommandsStopAndStartTheServer) {
  const Workspace work(Parts::Both);
  const Outcome stop = work.Run({"--stop-service"});
  EXPECT_EQ(stop.exitCode, 0) << stop.out << stop.err;
  const Outcome start = work.Run({"--start-service"});
  // The query below needs a running server, so a failed start ends the test here.
  ASSERT_EQ(start.exitCode, 0) << start.out << start.err;
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  const Outcome folder = work.Run({"--start-service", work.Installation()});
  EXPECT_EQ(folder.exitCode, 64) << "the service commands take no folder";
}

}  // namespace
}  // namespace e2e
