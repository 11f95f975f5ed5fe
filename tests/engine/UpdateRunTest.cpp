// The update run and the mode commands over a simulated installation: the
// operator's texts, the log's order, what changed on disk and in the
// database, and how each run ended.

#include <algorithm>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Path.h"
#include "tests/engine/support/EngineRun.h"
#include "tests/support/RunLogLines.h"

namespace updater::test {
namespace {

using Lines = testsupport::LogLines;
using testsupport::JoinLines;
using testsupport::kInitLines;

// Runs whole updates and mode commands on a simulated machine and compares the log, dialogs, files
// and database with what is expected. A test queues the operator's answers, sets a fault if it
// needs one, calls the bench and reads the result: Returned, Aborted or Failed, with the text that
// ended the run. Expected logs are joined from groups of lines in the order of the run's steps, so
// a step that moves or goes missing shows up as a difference. Tests that need other parts, or a
// new machine for each case, build their own bench instead of using the fixture.
const Lines& kServerPreparation = testsupport::kServerPreparationLines;
// Bytes of the old installation's parts, as the backup and the restore
// copy them.
std::uint64_t PartBytes(bool client, bool server) {
  // The server part counts the database file alone and the client part adds the size of each file
  // in the old client tree, so a run over both parts expects the sum of the two.
  std::uint64_t bytes = server ? std::string(SimInstallation::kOldDatabase).size() : 0;
  if (client) {
    for (const auto& [name, content] : SimInstallation::OldClientTree()) bytes += content.size();
  }
  return bytes;
}

// The simulated clock stands still while files are copied.
Lines TreeAndBackup(bool client = true, bool server = true) {
  // The byte count follows the parts present. With the client part alone, the database's size
  // drops out of the expected line.
  return JoinLines(
      {testsupport::kTreeLines,
       {testsupport::kBackupBegins,
        "Резервное копирование: 0,000 с, " + std::to_string(PartBytes(client, server)) + " байт.",
        testsupport::kBackupEnds}});
}
// The count of 3 belongs to a script that runs to its end. A run that stops at a failing statement
// logs a smaller number, so it cannot use this group.
const Lines kServerUpdate = JoinLines(
    {testsupport::kServerUpdateLines, {"Выполнение скрипта: 0,000 с, операторов: 3."}});
const Lines& kClientUpdate = testsupport::kClientUpdateLines;
const Lines& kClosing = testsupport::kClosingLines;

// The default argument gives an installation with both parts and lets the test framework construct
// the fixture without arguments.
class UpdateRunTest : public ::testing::Test {
 protected:
  explicit UpdateRunTest(const InstallationParts& parts = {}) : bench_(machine_, parts) {}

  RecordingHost& host() { return bench_.host(); }
  SimInstallation& installation() { return bench_.installation(); }
  SimFirebird& firebird() { return bench_.firebird(); }
  TreeSnapshot Program() { return SimInstallation::Snapshot(installation().ClientFolder()); }
  std::string Database() { return SimInstallation::Snapshot(installation().ServerFolder())["Velmora.fdb"]; }
  // Takes the path from the engine's variables, which the run fills in, so it is called after
  // Update().
  std::string NewFolderLine() {
    return "Временная папка \"" + WithTrailingSeparator(bench_.engine().Variables().NewPath) + "\" удалена";
  }
  // Covers each kind of resource the simulation counts. It is used after failed and aborted runs
  // as well as successful ones, because an early exit must release what it took just as the normal
  // end does.
  void ExpectNothingLeftOpen() {
    EXPECT_EQ(machine_.files().OpenFileCount(), 0);
    EXPECT_EQ(machine_.registry().OpenKeyCount(), 0);
    EXPECT_EQ(machine_.services().OpenHandleCount(), 0);
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
    EXPECT_EQ(machine_.processes().RunningProgramCount(), 0);
    EXPECT_EQ(firebird().OpenAttachments(), 0);
  }

  // Declared before bench_, which is built on it and must be destroyed first.
  platform::sim::SimMachine machine_;
  EngineBench bench_;
};

TEST_F(UpdateRunTest, BothPartsAreUpdated) {
  // One answer is enough: nobody else is attached, so the run asks for the confirmation and
  // nothing more.
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Returned) << result.message;
  EXPECT_EQ(host().log, JoinLines({kInitLines,
                                   testsupport::kUsersCheckLines,
                                   kServerPreparation,
                                   TreeAndBackup(),
                                   kServerUpdate,
                                   kClientUpdate,
                                   {NewFolderLine()},
                                   kClosing}));
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_FALSE(bench_.engine().LastRun().rolledBack);
  // The script runs between the shutdown and the return to online, so no other user works in the
  // database while it changes.
  EXPECT_EQ(firebird().requests, (Lines{"users", "shutdown", "script", "online"}));
  // The backup of both parts stays; New is gone.
  const auto& vars = bench_.engine().Variables();
  EXPECT_EQ(SimInstallation::Snapshot(vars.BackupClientPath), SimInstallation::OldClientTree());
  EXPECT_EQ(SimInstallation::Snapshot(vars.BackupServerPath)["Velmora.fdb"], SimInstallation::kOldDatabase);
  EXPECT_FALSE(machine_.env().files.FolderExists(vars.NewPath));
  ASSERT_EQ(host().dialogs.size(), 1u);
  EXPECT_EQ(host().dialogs[0].text, "В указанном каталоге: \"" + installation().ProgramFolder() +
                                        "\" - обнаружены КЛИЕНТСКАЯ и СЕРВЕРНАЯ части программы "
                                        "\"Velmora\"\rПродолжить обновление?");
  // Enter stands for No, so a key pressed by habit cannot start an update.
  EXPECT_EQ(host().dialogs[0].enterAnswer, DialogButton::No);
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, TheFreeSpaceCheckTellsWhatEarlierTemporaryTreesTake) {
  host().Answer({Press::Yes});
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);
  // The first run has no earlier tree to report, so the line must be absent, not present with a
  // count of 0.
  EXPECT_EQ(
      std::count_if(host().log.begin(), host().log.end(),
                    [](const std::string& line) { return line.rfind("Временные папки Tmp$", 0) == 0; }),
      0);
  // One second later, the next run finds the first one's tree.
  machine_.clock().Sleep(1000);
  // The host keeps adding to one log. Without the clearing, the search below would stop at the
  // first run's check, which has no such line after it.
  host().log.clear();
  host().Answer({Press::Yes});
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);
  const auto check = std::find(host().log.begin(), host().log.end(), "Проверка свободного места на диске.");
  ASSERT_NE(check, host().log.end());
  ASSERT_NE(check + 1, host().log.end());
  EXPECT_EQ(*(check + 1), "Временные папки Tmp$ прежних запусков в папке программы (1) занимают 0 МБ.");
}

TEST_F(UpdateRunTest, ConfirmationAnsweredOtherwiseThanYesChangesNothing) {
  // All four answers can use the same installation because an aborted run leaves it as it was. The
  // log must end with the opening lines and the server must have no request, not even for its
  // users, so the confirmation comes before any contact with it.
  for (const Press press : {Press::Enter, Press::Escape, Press::CloseBox, Press::No}) {
    host().log.clear();
    host().Answer({press});
    EXPECT_EQ(bench_.Update().end, RunEnd::Aborted);
    EXPECT_EQ(host().log, kInitLines);
  }
  EXPECT_TRUE(firebird().requests.empty());
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, OtherUsersAreNamedAndNoPostponesTheUpdate) {
  firebird().otherUsers = {"ANNA", "BORIS"};
  // Yes confirms the update, then Escape answers the warning about attached users and counts as
  // No. The run ends before the shutdown, so both users stay attached.
  host().Answer({Press::Yes, Press::Escape});
  EXPECT_EQ(bench_.Update().end, RunEnd::Aborted);
  ASSERT_EQ(host().dialogs.size(), 2u);
  EXPECT_EQ(host().dialogs[1].text.rfind(
                "Программа обновления обнаружила, что к СЕРВЕРНОЙ части обновляемой программы "
                "подключены следующие пользователи: ANNA; BORIS\r\rНеобходимо",
                0),
            0u);
  EXPECT_EQ(host().dialogs[1].kind, DialogKind::Warning);
  EXPECT_EQ(host().LogFrom(2), (Lines{"Проверка подключений к Firebird-серверу.", "Отключение клиентов",
                                      "Обновление прервано пользователем: Отключение клиентов отложено."}));
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_EQ(firebird().otherUsers.size(), 2u);
}

TEST_F(UpdateRunTest, ClosingTheUserWarningGoesOnAsYes) {
  firebird().otherUsers = {"ANNA"};
  host().Answer({Press::Yes, Press::CloseBox});
  ASSERT_EQ(bench_.Update().end, RunEnd::Returned);
  // Index 4 follows the two opening lines, the connection check at 2 and the start of the
  // disconnection at 3.
  EXPECT_EQ(host().log[4], "Отключение клиентов завершено");
  EXPECT_TRUE(firebird().otherUsers.empty());
}

TEST_F(UpdateRunTest, DatabaseAlreadyInShutdownEndsTheRunWithTheServersWords) {
  firebird().shutDown = true;
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message.rfind("Программе обновления не удалось перевести базу данных (сервер) в "
                                 "однопользовательский режим (Shutdown mode).",
                                 0),
            0u);
  EXPECT_NE(result.message.find(" Сообщение об ошибке:\r\r" + std::string(kAlreadyInModeText)),
            std::string::npos);
  // The run did not put the database into shutdown itself, so it does not bring it online when it
  // fails.
  EXPECT_TRUE(firebird().shutDown);
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, NotEnoughFreeSpaceRestartsTheServiceAndBringsTheDatabaseOnline) {
  // 2 MiB of database and 3 MiB free: the check asks for twice the size.
  std::string database = Database();
  // Pads the file with dots to 2 << 20 = 2097152 bytes. Twice that is 4194304, more than the 3 <<
  // 20 = 3145728 bytes free, so the check must refuse.
  database.resize(std::size_t{2} << 20, '.');
  ASSERT_TRUE(machine_.env().files.WriteFile(installation().DatabasePath(), database));
  machine_.files().SetFreeSpace(machine_.Root(),
                                {std::uint64_t{3} << 20, std::uint64_t{1} << 30, std::uint64_t{3} << 20});
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  // The free-space message twice.
  const auto first = result.message.find("Exception Message: ");
  const auto second = result.message.find("\rException Message: ");
  ASSERT_EQ(first, 0u);
  ASSERT_NE(second, std::string::npos);
  // The first prefix has 19 characters and the second 20, as it begins with the line break. The
  // text from 19 up to the second prefix must equal the text after it.
  EXPECT_EQ(result.message.substr(19, second - 19), result.message.substr(second + 20));
  EXPECT_TRUE(host().Logged("Служба FireBird запущена."));
  EXPECT_TRUE(host().Logged("База данных переведена в многопользовательский режим."));
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_EQ(platform::kServiceRunning, machine_.services().StateOf(installation().ServiceName()));
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  // The check comes before the backup, so a refused run leaves no temporary tree behind.
  EXPECT_TRUE(installation().TemporaryTrees().empty());
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, AFailingStatementRollsBackBothParts) {
  firebird().failingStatement = 2;
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  // The error has already been shown in the second dialog, so the run ends as failed with an empty
  // text.
  EXPECT_EQ(result.message, "");
  EXPECT_TRUE(bench_.engine().LastRun().rolledBack);
  EXPECT_EQ(host().captions, (Lines{"Обновление завершено с ошибками.\rВыполняется откат изменений!"}));
  ASSERT_EQ(host().dialogs.size(), 2u);
  EXPECT_EQ(host().dialogs[1].kind, DialogKind::Error);
  EXPECT_EQ(host().dialogs[1].text.rfind("Ошибка применения скрипта!\r", 0), 0u);
  // Seven lines: the script's time, the exception, three lines of the restore and the two closing
  // lines.
  const Lines tail = host().LogFrom(host().log.size() - 7);
  // The failing statement is counted as well: statement 1 succeeded, statement 2 failed, and the
  // log says 2.
  EXPECT_EQ(tail[0], "Выполнение скрипта: 0,000 с, операторов: 2.");
  EXPECT_EQ(tail[1], "Exception Message: " + host().dialogs[1].text + "\r" +
                         "Обновление завершено с ошибками. Выполняется откат изменений!");
  // The bytes are those of both parts, although the script failed before the client update began.
  // A rollback copies the whole backup back, and the closing lines then bring the database online.
  EXPECT_EQ(Lines(tail.begin() + 2, tail.end()),
            JoinLines({{"Восстановление каталогов программы из резервной копии.",
                        "Восстановление из резервной копии: 0,000 с, " +
                            std::to_string(PartBytes(true, true)) + " байт.",
                        "Завершено восстановление каталогов программы из резервной копии."},
                       kClosing}));
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_EQ(Database(), SimInstallation::kOldDatabase);
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_EQ(bench_.Outcome(result), RunOutcome::RolledBack);
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, FinalOnlineFailingEndsTheRunAfterTheUpdate) {
  firebird().onlineFailure = "online refused";
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message,
            "Exception Message: Программе обновления не удалось перевести базу данных (сервер) в "
            "многопользовательский режим. Для ручного перевода базы данных (сервера) в "
            "многопользовательский режим воспользуйтесь: \"Сервис\" -> \"Перевести базу данных в "
            "многопользовательский режим (Online)\".\rOriginal Message: online refused");
  // The failure comes after both parts are installed, so the new files and the updated database
  // are kept. What remains is a database in shutdown, which the message tells the operator how to
  // bring online by hand.
  EXPECT_FALSE(bench_.engine().LastRun().rolledBack);
  EXPECT_EQ(bench_.Outcome(result), RunOutcome::UpdatedLeftInShutdown);
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
  EXPECT_TRUE(firebird().shutDown);
  ExpectNothingLeftOpen();
}

TEST_F(UpdateRunTest, AFileHeldInTheProgramFolderFailsTheLockCheck) {
  machine_.files().HoldOpen(JoinPath(installation().ClientFolder(), "readme.txt"));
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  const std::string folder = bench_.engine().Variables().ProgramPath;
  EXPECT_EQ(result.message.rfind("Невозможно получить полный доступ к папке " + folder + ".\r\r", 0), 0u);
  // The lock check is the last step before the closing lines, which start the service and bring
  // the database online again. No backup line appears, so nothing had been copied yet.
  EXPECT_EQ(host().LogFrom(host().log.size() - 3),
            JoinLines({{"Проверка наличия блокировок каталогов/файлов"}, kClosing}));
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_TRUE(installation().TemporaryTrees().empty());
}

TEST_F(UpdateRunTest, ServiceStopFailingBringsTheDatabaseOnlineWithoutAStart) {
  // The manager refuses the stop; the service runs on.
  machine_.faults().FailNth("StopService", 1);
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message.rfind("Exception Message: ", 0), 0u);
  EXPECT_EQ(result.message,
            "Exception Message: Невозможно остановить службу FireBird-сервера. Попробуйте перезагрузить "
            "компьютер и снова запустить приложение.");
  // The service never stopped, so there is nothing to start again. The shutdown did take place and
  // still has to be undone, which the next line checks.
  EXPECT_FALSE(host().Logged("Запуск службы FireBird."));
  EXPECT_TRUE(host().Logged("Перевод базы данных в многопользовательский режим (Online)"));
  EXPECT_FALSE(firebird().shutDown);
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
}

TEST_F(UpdateRunTest, AServiceHungInItsStopCannotBringTheDatabaseOnline) {
  // The service stays in the stop-pending state, so it neither finishes stopping nor serves again.
  // The attempt to bring the database online then fails too, and its error is appended to the
  // first one after a line break.
  machine_.services().ScriptStop(installation().ServiceName(), {{platform::kServiceStopPending, 1, 100}});
  host().Answer({Press::Yes});
  const RunResult result = bench_.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_NE(
      result.message.find("\rException Message: Обновление прервано: невозможно перевести базу данных в "
                          "многопользовательский режим.\rOriginal Message: "),
      std::string::npos);
  ASSERT_EQ(host().dialogs.size(), 2u);
  EXPECT_EQ(host().dialogs[1].kind, DialogKind::Error);
  // With the server stuck, the shutdown cannot be undone, and the database is still in it when the
  // run ends.
  EXPECT_TRUE(firebird().shutDown);
}

TEST(UpdateRunParts, NeitherPartIsRefused) {
  platform::sim::SimMachine machine;
  EngineBench bench(machine, {false, false});
  const RunResult result = bench.Update();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message,
            "В каталоге \"" + bench.installation().ProgramFolder() +
                "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей программы \"Velmora\"");
  // No answer was queued because the refusal comes before the confirmation is asked.
  EXPECT_TRUE(bench.host().dialogs.empty());
}

TEST(UpdateRunParts, OnePartAlone) {
  struct Case {
    bool client;
    const char* phrase;
  };
  for (const Case& c : {Case{true, "КЛИЕНТСКАЯ часть"}, Case{false, "СЕРВЕРНАЯ часть"}}) {
    SCOPED_TRACE(c.phrase);
    platform::sim::SimMachine machine;
    // One flag sets both parts: true gives the client without the server, false the server without
    // the client.
    EngineBench bench(machine, {c.client, !c.client});
    bench.host().Answer({Press::Yes});
    const RunResult result = bench.Update();
    ASSERT_EQ(result.end, RunEnd::Returned) << result.message;
    EXPECT_NE(bench.host().dialogs[0].text.find(c.phrase), std::string::npos);
    const std::string newLine = "Временная папка \"" +
                                WithTrailingSeparator(bench.engine().Variables().NewPath) + "\" удалена";
    const auto program = SimInstallation::Snapshot(bench.installation().ClientFolder());
    const auto data = SimInstallation::Snapshot(bench.installation().ServerFolder());
    if (c.client) {
      // Without a server part the run skips the user check, the service stop and the closing
      // lines, and the server sees no request at all.
      EXPECT_EQ(bench.host().log,
                JoinLines({kInitLines, TreeAndBackup(true, false), kClientUpdate, {newLine}}));
      EXPECT_EQ(program, SimInstallation::NewClientTree());
      EXPECT_TRUE(bench.firebird().requests.empty());
    } else {
      EXPECT_EQ(bench.host().log, JoinLines({kInitLines,
                                             testsupport::kUsersCheckLines,
                                             kServerPreparation,
                                             TreeAndBackup(false, true),
                                             kServerUpdate,
                                             {newLine},
                                             kClosing}));
      EXPECT_EQ(data.at("Velmora.fdb"), SimInstallation::UpdatedDatabase());
      // The new client files are not installed where there was no client part before.
      EXPECT_TRUE(program.empty());
    }
  }
}

TEST(UpdateRunParts, ClassicServerWarnsOfTheStopEvenWithNobodyAttached) {
  platform::sim::SimMachine machine;
  EngineBench bench(machine, {true, true, true});
  bench.host().Answer({Press::Yes, Press::Escape});
  EXPECT_EQ(bench.Update().end, RunEnd::Aborted);
  ASSERT_EQ(bench.host().dialogs.size(), 2u);
  EXPECT_EQ(
      bench.host().dialogs[1].text.rfind("Сейчас будет выполнена остановка сервера FireBird.Убедитесь", 0),
      0u);
  // The disconnection starts right after the opening lines. The connection check that other
  // servers log at this point is absent here.
  EXPECT_EQ(
      bench.host().LogFrom(2),
      (Lines{"Отключение клиентов", "Обновление прервано пользователем: Отключение клиентов отложено."}));
  bench.host().log.clear();
  // In this warning Enter goes on with the update, while in the confirmation before it Enter means
  // No.
  bench.host().Answer({Press::Yes, Press::Enter});
  EXPECT_EQ(bench.Update().end, RunEnd::Returned);
  // This text ends with a full stop, unlike the one logged after attached users are disconnected,
  // so the two are not interchangeable.
  EXPECT_EQ(bench.host().log[3], "Отключение клиентов завершено.");
}

TEST(ModeCommands, SuccessAndAlreadyInMode) {
  struct Case {
    bool shutdownCommand;
    bool shutDownBefore;
    const char* text;
    DialogKind kind;
    const char* announce;
  };
  // The command finds its mode already set when both flags are equal, and changes it when they
  // differ. In all four cases the database ends in the mode that was asked for.
  for (const Case& c :
       {Case{true, false, "База данных переведена в однопользовательский режим.", DialogKind::Information,
             "Перевод базы данных в однопользовательский режим (Shutdown)"},
        Case{true, true, "База данных уже находится в однопользовательском режиме.", DialogKind::Warning,
             "Перевод базы данных в однопользовательский режим (Shutdown)"},
        Case{false, true, "База данных переведена в многопользовательский режим.", DialogKind::Information,
             "Перевод базы данных в многопользовательский режим (OnLine)"},
        Case{false, false, "База данных уже работает в многопользовательском режиме.", DialogKind::Warning,
             "Перевод базы данных в многопользовательский режим (OnLine)"}}) {
    SCOPED_TRACE(c.text);
    platform::sim::SimMachine machine;
    EngineBench bench(machine);
    bench.firebird().shutDown = c.shutDownBefore;
    const RunResult result = c.shutdownCommand ? bench.Shutdown() : bench.Online();
    // A mode that is already set counts as success with a warning. An update run, by contrast,
    // fails when it finds the database in shutdown.
    ASSERT_EQ(result.end, RunEnd::Returned) << result.message;
    EXPECT_EQ(bench.host().log, JoinLines({kInitLines, {c.announce, c.text}}));
    ASSERT_EQ(bench.host().dialogs.size(), 1u);
    EXPECT_EQ(bench.host().dialogs[0].text, c.text);
    EXPECT_EQ(bench.host().dialogs[0].kind, c.kind);
    EXPECT_EQ(bench.firebird().shutDown, c.shutdownCommand);
    EXPECT_EQ(bench.firebird().OpenAttachments(), 0);
  }
}

TEST(ModeCommands, NoServerPartAndOtherFailures) {
  platform::sim::SimMachine machine;
  EngineBench bench(machine, {true, false});
  RunResult result = bench.Online();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message,
            "Программа обновления, исходя из заданного пути к обновляемой программе, обнаружила, что на "
            "данном компьютере отсутствует СЕРВЕРНАЯ часть обновляемой программы, поэтому выполнение "
            "данной функции невозможно!");
  // The command is announced in the log before the server part is looked for, so the line is there
  // even though the command is refused.
  EXPECT_EQ(bench.host().log,
            JoinLines({kInitLines, {"Перевод базы данных в многопользовательский режим (OnLine)"}}));
}

TEST(ModeCommands, TheMarkerInOtherLetterCaseIsAnError) {
  platform::sim::SimMachine machine;
  EngineBench bench(machine);
  // The marker is compared with its letter case. This lower-case text is therefore an ordinary
  // failure, passed on word for word, and not the warning for a mode already set.
  bench.firebird().shutdownFailure = "target shutdown mode is invalid for database";
  const RunResult result = bench.Shutdown();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_EQ(result.message, "target shutdown mode is invalid for database");
}

}  // namespace
}  // namespace updater::test
