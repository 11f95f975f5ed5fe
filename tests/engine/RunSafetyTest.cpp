// A run's own records and the recovery's inputs: a log that fails at any
// line, a run that dies and leaves its backup to be thinned out or its
// journal to be forged, a second operation started during a run, a part
// that cannot be restored. In every case the installation ends old or new,
// never mixed, and nothing outside it is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/Path.h"
#include "log/LogIoError.h"
#include "platform/sim/SimPath.h"
#include "tests/engine/support/EngineRun.h"
#include "update/InstallationLock.h"
#include "update/RunJournal.h"
#include "update/ServiceCommands.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::sim;

// What a killed process leaves: no handler of the engine runs.
struct ProcessDeath {};

// A host that can fail its log, die, or act when a given line is logged or
// a dialog shows.
class ScriptedHost : public RecordingHost {
 public:
  void SaveExceptionToLog(const std::string& message) override {
    ++logCalls;
    if (failLogFrom && logCalls >= *failLogFrom) throw LogIoError("Не удалось записать в файл журнала!");
    RecordingHost::SaveExceptionToLog(message);
    if (!dieAtLine.empty() && message.rfind(dieAtLine, 0) == 0) throw ProcessDeath{};
    if (message == actAtLine && act) act();
  }
  DialogButton ShowDialog(const DialogRequest& request) override {
    if (onDialog) {
      auto once = std::move(onDialog);
      onDialog = nullptr;
      once();
    }
    return RecordingHost::ShowDialog(request);
  }

  int logCalls = 0;
  std::optional<int> failLogFrom;
  std::string dieAtLine;
  std::string actAtLine;
  std::function<void()> act;
  std::function<void()> onDialog;
};

class RunSafety : public ::testing::Test {
 protected:
  RunSafety() : installation_(machine_), engine_(machine_.env(), host_) {}

  RunResult Update(ScriptedHost& host) {
    host.Answer({Press::Yes});
    UpdateEngine engine(machine_.env(), host);
    return Attempt([&] { engine.RunUpdate(installation_.ProgramFolder(), kSimPassword); });
  }
  RunResult Recover(RecoveryChoice choice = RecoveryChoice::Ask, std::vector<Press> presses = {}) {
    RecordingHost host;
    host.Answer(presses);
    UpdateEngine engine(machine_.env(), host);
    return Attempt(
        [&] { engine.RecoverInterruptedRun(installation_.ProgramFolder(), kSimPassword, choice); });
  }
  // A run killed when the line is logged; returns its temporary tree.
  std::string UpdateDyingAt(const std::string& line) {
    ScriptedHost dying;
    dying.dieAtLine = line;
    dying.Answer({Press::Yes});
    UpdateEngine engine(machine_.env(), dying);
    EXPECT_THROW(engine.RunUpdate(installation_.ProgramFolder(), kSimPassword), ProcessDeath);
    return engine.Variables().TempPath;
  }

  TreeSnapshot Program() { return SimInstallation::Snapshot(installation_.ClientFolder()); }
  std::string Database() { return SimInstallation::Snapshot(installation_.ServerFolder())["Velmora.fdb"]; }
  std::string JournalPath() {
    auto& env = machine_.env();
    return RunJournalPath(env, env.files.FullPath(installation_.ProgramFolder()));
  }
  std::optional<JournalState> Journal() { return ReadRunJournal(machine_.env(), JournalPath()); }
  bool JournalOpen() {
    const auto journal = Journal();
    return journal && !journal->closed;
  }
  // Old or new, never mixed.
  void ExpectOldOrNew() {
    const bool oldProgram = Program() == SimInstallation::OldClientTree();
    const bool newProgram = Program() == SimInstallation::NewClientTree();
    const bool oldDatabase = Database() == SimInstallation::kOldDatabase;
    const bool newDatabase = Database() == SimInstallation::UpdatedDatabase();
    EXPECT_TRUE((oldProgram && oldDatabase) || (newProgram && newDatabase)) << "Program "
                                                                            << (oldProgram   ? "old"
                                                                                : newProgram ? "new"
                                                                                             : "neither")
                                                                            << ", database "
                                                                            << (oldDatabase   ? "old"
                                                                                : newDatabase ? "new"
                                                                                              : "neither");
  }

  sim::SimMachine machine_;
  SimInstallation installation_;
  RecordingHost host_;
  UpdateEngine engine_;
};

// The log fails from each of its lines on: the run still rolls back or
// finishes, brings the database online and closes its journal, and ends
// failed, saying the log was lost.
TEST(RunLog, ALogThatFailsAtAnyLineNeverChangesWhatTheRunDoes) {
  int lines = 0;
  {
    sim::SimMachine machine;
    SimInstallation installation(machine);
    ScriptedHost host;
    host.Answer({Press::Yes});
    UpdateEngine engine(machine.env(), host);
    ASSERT_NO_THROW(engine.RunUpdate(installation.ProgramFolder(), kSimPassword));
    lines = host.logCalls;
  }
  for (const int failingScript : {0, 2}) {
    for (int from = 1; from <= lines; ++from) {
      SCOPED_TRACE("log fails from line " + std::to_string(from) +
                   (failingScript ? ", statement 2 fails" : ""));
      sim::SimMachine machine;
      SimInstallation installation(machine);
      installation.firebird().failingStatement = failingScript;
      ScriptedHost host;
      host.failLogFrom = from;
      host.Answer({Press::Yes});
      UpdateEngine engine(machine.env(), host);
      const RunResult result = Attempt(
          [&] { engine.RunUpdate(installation.ProgramFolder(), kSimPassword); });
      ASSERT_EQ(result.end, RunEnd::Failed);
      EXPECT_NE(result.message.find("Журнал операций записан не полностью"), std::string::npos)
          << result.message;
      const auto program = SimInstallation::Snapshot(installation.ClientFolder());
      const auto database = SimInstallation::Snapshot(installation.ServerFolder())["Velmora.fdb"];
      const bool updated = program == SimInstallation::NewClientTree() &&
                           database == SimInstallation::UpdatedDatabase();
      const bool old = program == SimInstallation::OldClientTree() &&
                       database == SimInstallation::kOldDatabase;
      EXPECT_TRUE(updated || old) << "mixed installation";
      EXPECT_EQ(updated, engine.LastRun().installed);
      if (failingScript) {
        EXPECT_FALSE(updated);
      }
      EXPECT_FALSE(installation.firebird().shutDown) << "the database was left in shutdown";
      EXPECT_TRUE(installation.firebird().Serving());
      auto& env = machine.env();
      const auto journal = ReadRunJournal(
          env, RunJournalPath(env, env.files.FullPath(installation.ProgramFolder())));
      EXPECT_TRUE(!journal || journal->closed) << "the journal was left open";
    }
  }
}

// A run killed after its script: the backup must still be the verified one
// before the recovery deletes the live database.
struct DamagedBackupCase {
  const char* name;
  std::function<void(const fs::path& tree)> damage;
  const char* named;  // what the refusal must name
};

class DamagedBackup : public RunSafety, public ::testing::WithParamInterface<DamagedBackupCase> {};

TEST_P(DamagedBackup, TheRecoveryDeletesNothingAndLeavesTheDatabaseInShutdown) {
  const std::string tree = UpdateDyingAt("Обновление клиентской части");
  ASSERT_TRUE(JournalOpen());
  ASSERT_EQ(Database(), SimInstallation::UpdatedDatabase());
  installation_.firebird().shutDown = true;
  GetParam().damage(sim::FsPath(tree));
  const RunResult result = Recover();
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_NE(result.message.find(GetParam().named), std::string::npos) << result.message;
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase()) << "the live database was replaced";
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_TRUE(installation_.firebird().shutDown) << "a mixed installation went online";
  EXPECT_TRUE(JournalOpen());
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBackup,
    ::testing::Values(
        DamagedBackupCase{"FileDeleted",
                          [](const fs::path& tree) { fs::remove(tree / "Old/DB_Data/Velmora.fdb"); },
                          "Velmora.fdb отсутствует"},
        DamagedBackupCase{
            "FileChanged",
            [](const fs::path& tree) { Write(tree / "Old/DB_Data/Velmora.fdb", "Velmora database 7.1\n"); },
            "Velmora.fdb изменен"},
        DamagedBackupCase{"FilePlanted",
                          [](const fs::path& tree) { Write(tree / "Old/Other/{2F}etc{2F}planted", "x"); },
                          "не входит в резервную копию"},
        DamagedBackupCase{"ListDeleted", [](const fs::path& tree) { fs::remove(tree / "backup.sha256"); },
                          "backup.sha256 отсутствует"},
        DamagedBackupCase{"TreeCleared", [](const fs::path& tree) { fs::remove_all(tree); },
                          "отсутствует"}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal the recovery did not write itself: it may name only a
// temporary tree directly inside this installation.
TEST_F(RunSafety, AJournalNamingAnythingButThisInstallationsTreeIsRefused) {
  const std::string tree = UpdateDyingAt("Обновление клиентской части");
  const std::string journal = JournalPath();
  std::string text;
  ASSERT_TRUE(machine_.env().files.ReadFile(journal, text));
  const std::string outside = machine_.PathIn("elsewhere/Tmp$010125120000");
  const fs::path outsideOnDisk = sim::FsPath(outside);
  fs::create_directories(outsideOnDisk.parent_path());
  fs::copy(sim::FsPath(tree), outsideOnDisk, fs::copy_options::recursive);
  const std::string program = WithoutTrailingSeparator(
      machine_.env().files.FullPath(installation_.ProgramFolder()));
  const std::string linkName = JoinPath(program, "Tmp$010125120001");
  std::vector<std::string> forgedNames = {outside, JoinPath(program, "Old"),
                                          JoinPath(program + "2", "Tmp$010125120000")};
  // A link planted under a temporary tree's name, where the system can make
  // one (Wine cannot).
  std::error_code noLink;
  fs::create_directory_symlink(outsideOnDisk, sim::FsPath(linkName), noLink);
  if (!noLink) forgedNames.push_back(linkName);
  for (const std::string& named : forgedNames) {
    SCOPED_TRACE(named);
    std::string forged = text;
    for (std::size_t at = forged.find(tree); at != std::string::npos; at = forged.find(tree, at)) {
      forged.replace(at, tree.size(), named);
      at += named.size();
    }
    ASSERT_TRUE(machine_.env().files.WriteFile(journal, forged));
    const RunResult result = Recover();
    ASSERT_EQ(result.end, RunEnd::Failed);
    EXPECT_NE(result.message.find("не является временной папкой программы"), std::string::npos)
        << result.message;
    EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
    EXPECT_EQ(Program(), SimInstallation::OldClientTree());
    EXPECT_TRUE(JournalOpen());
  }
  // The journal as the run wrote it is recovered.
  ASSERT_TRUE(machine_.env().files.WriteFile(journal, text));
  ASSERT_EQ(Recover().end, RunEnd::Returned);
  ExpectOldOrNew();
  EXPECT_EQ(Database(), SimInstallation::kOldDatabase);
}

// Links planted where the run's temporary tree will be: planted before the
// run, the run takes the next free name; planted after the run chose its
// name, the run stops before it changes anything. Never is a link entered
// or removed, and nothing it points at changes.
TEST_F(RunSafety, ALinkPlantedUnderTheTemporaryTreesNameIsNeverEntered) {
  const fs::path outside = sim::FsPath(machine_.PathIn("elsewhere"));
  fs::create_directories(outside);
  Write(outside / "passwd", "root:x:0:0\n");
  const TreeSnapshot outsideBefore = SimInstallation::Snapshot(machine_.PathIn("elsewhere"));
  const std::string program = WithoutTrailingSeparator(
      machine_.env().files.FullPath(installation_.ProgramFolder()));
  std::vector<fs::path> planted;
  const auto plant = [&](const std::string& tree) {
    std::error_code noLink;
    fs::create_directory_symlink(outside, sim::FsPath(tree), noLink);
    if (!noLink) planted.push_back(sim::FsPath(tree));
    return !noLink;
  };
  platform::LocalTime moment = machine_.env().clock.Now();
  for (int second = 0; second < 5; ++second, ++moment.second) {
    if (!plant(JoinPath(program, "Tmp$" + RunTimeStamp(moment)))) {
      GTEST_SKIP() << "this system cannot make a link";
    }
  }

  ScriptedHost before;
  before.Answer({Press::Yes});
  UpdateEngine first(machine_.env(), before);
  const RunResult updated = Attempt([&] { first.RunUpdate(installation_.ProgramFolder(), kSimPassword); });
  ASSERT_EQ(updated.end, RunEnd::Returned) << updated.message;
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_TRUE(fs::is_directory(sim::FsPath(JoinPath(first.Variables().TempPath, "Old"))));

  ScriptedHost after;
  after.Answer({Press::Yes});
  UpdateEngine second(machine_.env(), after);
  after.actAtLine = "Создание временной структуры каталогов.";
  after.act = [&] { plant(second.Variables().TempPath); };
  const RunResult refused = Attempt([&] { second.RunUpdate(installation_.ProgramFolder(), kSimPassword); });
  ASSERT_EQ(refused.end, RunEnd::Failed);
  EXPECT_NE(refused.message.find(second.Variables().TempPath), std::string::npos) << refused.message;
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
  EXPECT_FALSE(JournalOpen());

  for (const auto& link : planted) EXPECT_TRUE(fs::is_symlink(link)) << link;
  EXPECT_EQ(SimInstallation::Snapshot(machine_.PathIn("elsewhere")), outsideBefore);
}

// Another updater's service menu cannot stop the server under a run, from
// the moment the run knows its server until it ends.
TEST_F(RunSafety, ServiceCommandsWaitForARunOnTheSameServer) {
  ScriptedHost host;
  std::optional<std::string> refusal;
  host.actAtLine = "Проверка свободного места на диске.";
  host.act = [&] {
    RecordingHost otherHost;
    const UpdateEngine other(machine_.env(), otherHost);
    try {
      RunServiceCommand(machine_.env(), other, ServiceCommand::Stop, [](const std::string&) {});
      refusal = "";
    } catch (const GeneralError& error) {
      refusal = error.Message();
    }
  };
  const RunResult result = Update(host);
  ASSERT_EQ(result.end, RunEnd::Returned) << result.message;
  ASSERT_TRUE(refusal.has_value()) << "the run reached the line";
  EXPECT_NE(refusal->find("уже работает другая программа обновления"), std::string::npos) << *refusal;
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());

  RecordingHost afterHost;
  const UpdateEngine after(machine_.env(), afterHost);
  EXPECT_NO_THROW(RunServiceCommand(machine_.env(), after, ServiceCommand::Start, [](const std::string&) {
  })) << "free again once the run ended";
}

// The journal and the tree must be this user's own and closed to others.
TEST_F(RunSafety, AJournalOrTreeOfAnotherUserIsRefused) {
  const std::string tree = UpdateDyingAt("Обновление клиентской части");
  for (const std::string& foreign : {JournalPath(), tree}) {
    SCOPED_TRACE(foreign);
    sim::SimMachine& machine = machine_;
    machine.files().GiveToOtherUser(foreign);
    const RunResult result = Recover();
    ASSERT_EQ(result.end, RunEnd::Failed);
    EXPECT_NE(result.message.find("принадлежит другому пользователю"), std::string::npos) << result.message;
    EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
    EXPECT_EQ(Program(), SimInstallation::OldClientTree());
    EXPECT_TRUE(JournalOpen());
  }
}

// A run killed after it installed everything but before the record that
// says so reached the disk: the installation is whole, so the recovery does
// not restore over it without a choice.
void CutJournalBeforeInstalled(platform::Env& env, const std::string& journal) {
  std::string text;
  ASSERT_TRUE(env.files.ReadFile(journal, text));
  const auto installed = text.find("installed\t");
  ASSERT_NE(installed, std::string::npos);
  ASSERT_TRUE(env.files.WriteFile(journal, text.substr(0, installed)));
}

TEST_F(RunSafety, AnInstallationWholeButUnconfirmedIsRestoredOnlyByChoice) {
  UpdateDyingAt("Временная папка");
  CutJournalBeforeInstalled(machine_.env(), JournalPath());
  ASSERT_TRUE(Journal()->InstalledButUnconfirmed());
  ASSERT_EQ(Program(), SimInstallation::NewClientTree());

  const RunResult refused = Recover(RecoveryChoice::Refuse);
  ASSERT_EQ(refused.end, RunEnd::Failed);
  EXPECT_NE(refused.message.find("--restore-backup"), std::string::npos) << refused.message;
  EXPECT_NE(refused.message.find("--keep-installed"), std::string::npos) << refused.message;
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_TRUE(JournalOpen());

  EXPECT_EQ(Recover(RecoveryChoice::Ask, {Press::No, Press::No}).end, RunEnd::Aborted);
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_TRUE(JournalOpen());

  ASSERT_EQ(Recover(RecoveryChoice::KeepInstalled).end, RunEnd::Returned);
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
  EXPECT_FALSE(installation_.firebird().shutDown);
  EXPECT_FALSE(JournalOpen());
}

// The same state, and the operator chooses the backup in the window.
TEST_F(RunSafety, ChoosingTheBackupForAWholeInstallationRestoresIt) {
  UpdateDyingAt("Временная папка");
  CutJournalBeforeInstalled(machine_.env(), JournalPath());
  ASSERT_TRUE(Journal()->InstalledButUnconfirmed());
  ASSERT_EQ(Recover(RecoveryChoice::Ask, {Press::Yes}).end, RunEnd::Returned);
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_EQ(Database(), SimInstallation::kOldDatabase);
  EXPECT_FALSE(installation_.firebird().shutDown);
  EXPECT_FALSE(JournalOpen());
}

// A mode command chosen while a run waits in a dialog is refused before it
// changes anything of the run, and the run goes on to its end.
TEST_F(RunSafety, ACommandDuringARunIsRefusedAndTheRunGoesOn) {
  ScriptedHost host;
  UpdateEngine engine(machine_.env(), host);
  std::optional<RunResult> nested;
  std::string tempPath;
  host.onDialog = [&] {
    tempPath = engine.Variables().TempPath;
    nested = Attempt([&] { engine.RunOnlineCommand(installation_.ProgramFolder(), kSimPassword); });
  };
  host.Answer({Press::Yes});
  ASSERT_NO_THROW(engine.RunUpdate(installation_.ProgramFolder(), kSimPassword));
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->end, RunEnd::Failed);
  EXPECT_NE(nested->message.find("уже выполняет другую операцию"), std::string::npos);
  EXPECT_EQ(engine.Variables().TempPath, tempPath);
  EXPECT_TRUE(engine.LastRun().installed);
  EXPECT_EQ(Program(), SimInstallation::NewClientTree());
  EXPECT_EQ(Database(), SimInstallation::UpdatedDatabase());
  // Free again once the run is over.
  RecordingHost later;
  UpdateEngine free(machine_.env(), later);
  EXPECT_NO_THROW(free.RunShutdownCommand(installation_.ProgramFolder(), kSimPassword));
}

// Another updater holding the installation's lock: every operation is
// refused and nothing changes.
TEST_F(RunSafety, AHeldLockRefusesEveryOperation) {
  auto& env = machine_.env();
  const InstallationLock other(env, env.files.FullPath(installation_.ProgramFolder()));
  ScriptedHost host;
  const RunResult update = Update(host);
  ASSERT_EQ(update.end, RunEnd::Failed);
  EXPECT_NE(update.message.find("уже работает другая программа обновления"), std::string::npos)
      << update.message;
  EXPECT_TRUE(host.dialogs.empty());
  EXPECT_EQ(Recover().end, RunEnd::Failed);
  RecordingHost commandHost;
  UpdateEngine command(env, commandHost);
  EXPECT_EQ(Attempt([&] { command.RunOnlineCommand(installation_.ProgramFolder(), kSimPassword); }).end,
            RunEnd::Failed);
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_EQ(Database(), SimInstallation::kOldDatabase);
  EXPECT_FALSE(installation_.firebird().shutDown);
  EXPECT_TRUE(installation_.TemporaryTrees().empty());
}

// The client part cannot be restored: the server part still is, the
// database stays in shutdown, and the operator learns which part failed and
// where its backup lies.
TEST_F(RunSafety, APartThatCannotBeRestoredKeepsTheDatabaseInShutdown) {
  ScriptedHost host;
  const std::string held = JoinPath(installation_.ClientFolder(), "Velmora.exe");
  host.actAtLine = "Обновление клиентской части";
  host.act = [&] { machine_.files().HoldOpen(held); };
  const RunResult result = Update(host);
  machine_.files().Release(held);
  ASSERT_EQ(result.end, RunEnd::Failed);
  EXPECT_NE(result.message.find("Не удалось восстановить КЛИЕНТСКУЮ часть"), std::string::npos)
      << result.message;
  EXPECT_NE(result.message.find("Old"), std::string::npos) << result.message;
  EXPECT_EQ(result.message.find("СЕРВЕРНУЮ"), std::string::npos) << result.message;
  EXPECT_EQ(Database(), SimInstallation::kOldDatabase) << "the server part was not restored";
  EXPECT_TRUE(installation_.firebird().shutDown) << "a mixed installation went online";
  EXPECT_TRUE(JournalOpen()) << "only the recovery may run on a mixed installation";
  // Once the file is free, the recovery finishes the restore.
  ASSERT_EQ(Recover().end, RunEnd::Returned);
  ExpectOldOrNew();
  EXPECT_EQ(Program(), SimInstallation::OldClientTree());
  EXPECT_FALSE(installation_.firebird().shutDown);
  EXPECT_FALSE(JournalOpen());
}

}  // namespace
}  // namespace updater::test
