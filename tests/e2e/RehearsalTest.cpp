// Rehearsals through velmora-update on the real server, while the
// database stays online: the sample installation's copy, the gate, a
// failing statement, a client at work meanwhile, a killed and a stopped
// rehearsal, and a disk without room. None of them stops the service.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/Isql.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kPackage = SAMPLE_PACKAGE_FOLDER;

bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

std::string RehearsalFolder(const Workspace& work) { return work.Installation() + ".rehearsal"; }

// A tree as the rehearsal must leave it: the database file by name only,
// since the server and its users keep writing it.
std::map<std::string, std::string> TreeBesideTheDatabase(const std::string& folder) {
  auto tree = TreeContent(folder);
  for (auto& [path, bytes] : tree) {
    if (path.ends_with("DB_Data/Velmora.fdb")) bytes = "(the database)";
  }
  return tree;
}

std::map<std::string, std::string> InstallationWithoutDatabase(const Workspace& work) {
  return TreeBesideTheDatabase(work.Installation());
}

// The script's line that starts with text, from 1; 0 when none does.
int ScriptLine(const std::string& text) {
  std::ifstream in(kPackage + "/script.sql");
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.rfind(text, 0) == 0) return number;
  }
  return 0;
}

// A client that writes and reads the live database through its own
// attachments, each in a fresh isql, until told to finish; each failure is
// written down.
class WorkingClient {
 public:
  explicit WorkingClient(const Workspace& work) : work_(work) {
    isql::RunText("create table CLIENT_ROWS (ID integer);\n", work.Database());
    const std::string stop = work.Root() + "/client.stop";
    const std::string script =
        "i=0; while [ ! -e '" + stop +
        "' ]; do i=$((i+1)); "
        "printf 'insert into CLIENT_ROWS values (%d); commit; select count(*) from CLIENT_ROWS;\\n' "
        "$i | isql-fb -q -bail '" +
        work.Database() + "' >/dev/null 2>>'" + work.Root() + "/client.err' && echo $i >>'" + work.Root() +
        "/client.ok' || echo $i >>'" + work.Root() + "/client.failed'; done; echo done >'" + work.Root() +
        "/client.done'";
    holder_ = std::make_unique<Holder>(script);
  }

  // Lets the last round end, and tells how many rounds succeeded.
  int Finish() {
    std::ofstream(work_.Root() + "/client.stop") << "stop";
    for (int waited = 0; waited < 300 && !fs::exists(work_.Root() + "/client.done"); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(work_.Root() + "/client.ok");
    int rounds = 0;
    for (std::string line; std::getline(in, line);) ++rounds;
    return rounds;
  }

  std::string Failures() const {
    return ReadFile(work_.Root() + "/client.failed") + ReadFile(work_.Root() + "/client.err");
  }

 private:
  const Workspace& work_;
  std::unique_ptr<Holder> holder_;
};

TEST(Rehearsal, TheSampleWouldPassWhileAClientWorksOnAndNothingChanges) {
  const Workspace work(Parts::Both);
  WorkingClient client(work);
  const auto before = InstallationWithoutDatabase(work);
  const std::string report = work.Root() + "/rehearsal.json";

  const Outcome rehearsal = work.Run({"--rehearse", "--report", report, work.Installation()});
  const int rounds = client.Finish();

  EXPECT_EQ(rehearsal.exitCode, 0) << rehearsal.out << rehearsal.err;
  EXPECT_TRUE(Contains(rehearsal.out, "The update's script would pass: 21006 statements")) << rehearsal.out;
  EXPECT_TRUE(Contains(rehearsal.out, "version gate passed")) << rehearsal.out;
  EXPECT_TRUE(Contains(rehearsal.out, "Estimated downtime: ")) << rehearsal.out;
  const std::string json = ReadFile(report);
  EXPECT_TRUE(Contains(json, "\"command\": \"rehearse\"")) << json;
  EXPECT_TRUE(Contains(json, "\"outcome\": \"would pass\"")) << json;
  EXPECT_TRUE(Contains(json, "\"rehearsal\": {\"made\": true")) << json;
  EXPECT_TRUE(Contains(json,
                       "\"versionGate\": \"passed\", \"statements\": 21006, "
                       "\"statementsRun\": 21006"))
      << json;
  EXPECT_TRUE(Contains(json, "\"serviceCycleSeconds\": 30.000")) << "no run measured it yet\n" << json;
  EXPECT_TRUE(Contains(json, "\"shutdownWaitSeconds\": 2.000")) << json;
  EXPECT_FALSE(Contains(json, std::getenv("ISC_PASSWORD"))) << "the report holds no password";

  // The client never met an error, and every round it counted is there.
  EXPECT_GT(rounds, 0);
  EXPECT_EQ(client.Failures(), "");
  EXPECT_EQ(isql::Value(work.Database(), "select count(*) from CLIENT_ROWS"), std::to_string(rounds));
  // The live database: its version, its mode, and no attachment left.
  EXPECT_EQ(isql::Value(work.Database(), "select VERSIO from ATTRS"), "7");
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  EXPECT_EQ(isql::Value(work.Database(),
                        "select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0 and "
                        "MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
            "0");
  EXPECT_EQ(InstallationWithoutDatabase(work), before);
  EXPECT_FALSE(fs::exists(RehearsalFolder(work))) << "the copy's folder is gone";
  EXPECT_FALSE(fs::exists(work.Journal())) << "a rehearsal keeps no run journal";
}

TEST(Rehearsal, ADatabaseAtTheNewVersionStopsAtTheGateWithNothingChanged) {
  const Workspace work(Parts::Both);
  ASSERT_EQ(isql::RunText("alter table ATTRS add SUB_VERSIO integer;\ncommit;\n"
                          "update ATTRS set VERSIO = 8, SUB_VERSIO = 0;\ncommit;\n",
                          work.Database())
                .exitCode,
            0);
  const std::string database = DatabaseFingerprint(work.Database());
  const auto before = InstallationWithoutDatabase(work);
  const std::string report = work.Root() + "/rehearsal.json";

  const Outcome rehearsal = work.Run({"--rehearse", "--report", report, work.Installation()});

  EXPECT_EQ(rehearsal.exitCode, 1) << rehearsal.out << rehearsal.err;
  EXPECT_TRUE(Contains(rehearsal.out, "version gate refused")) << rehearsal.out;
  EXPECT_TRUE(Contains(rehearsal.out, "не соответствует версии базы данных (v 8.0)")) << rehearsal.out;
  const std::string json = ReadFile(report);
  EXPECT_TRUE(Contains(json, "\"outcome\": \"would fail\"")) << json;
  EXPECT_TRUE(Contains(json, "\"versionGate\": \"refused\"")) << json;
  EXPECT_EQ(DatabaseFingerprint(work.Database()), database);
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
  EXPECT_EQ(InstallationWithoutDatabase(work), before);
  EXPECT_FALSE(fs::exists(RehearsalFolder(work)));
}

// A column the site added under the name the update gives one of its own:
// the statement that adds it fails on the copy, named with its line.
TEST(Rehearsal, AStatementTheSitesDatabaseBreaksIsNamedWithItsLine) {
  const Workspace work(Parts::Both);
  ASSERT_EQ(isql::RunText("alter table GOODS add IS_SERVICE integer;\ncommit;\n", work.Database()).exitCode,
            0);
  const int line = ScriptLine("ALTER TABLE GOODS ADD IS_SERVICE");
  ASSERT_GT(line, 0);
  const std::string database = DatabaseFingerprint(work.Database());
  const std::string report = work.Root() + "/rehearsal.json";

  const Outcome rehearsal = work.Run({"--rehearse", "--report", report, work.Installation()});

  EXPECT_EQ(rehearsal.exitCode, 1) << rehearsal.out << rehearsal.err;
  EXPECT_TRUE(Contains(rehearsal.out, "version gate passed")) << rehearsal.out;
  EXPECT_TRUE(Contains(rehearsal.out, ", line " + std::to_string(line) + ": ")) << rehearsal.out;
  EXPECT_TRUE(Contains(rehearsal.out, "IS_SERVICE")) << rehearsal.out;
  const std::string json = ReadFile(report);
  EXPECT_TRUE(Contains(json, "\"line\": " + std::to_string(line) + ", \"message\": ")) << json;
  EXPECT_EQ(DatabaseFingerprint(work.Database()), database) << "the live database got none of the script";
  EXPECT_FALSE(fs::exists(RehearsalFolder(work)));
}

// Killed, a rehearsal leaves its folder; the next one removes it first. A
// stop request ends it with the copy removed.
TEST(Rehearsal, AKilledRehearsalsFolderGoesWithTheNextAndAStoppedOneCleansUp) {
  const Workspace work(Parts::Both);
  const std::string database = DatabaseFingerprint(work.Database());
  {
    StartedRun killed(work, {"--rehearse", work.Installation()});
    ASSERT_TRUE(killed.WaitForLine("The server backs the live database up")) << killed.Output();
    killed.Kill();
  }
  EXPECT_TRUE(fs::exists(RehearsalFolder(work)));
  EXPECT_EQ(DatabaseFingerprint(work.Database()), database);
  EXPECT_EQ(ShutdownMode(work.Database()), "0");

  {
    StartedRun stopped(work, {"--rehearse", work.Installation()});
    ASSERT_TRUE(stopped.WaitForLine("Removed the folder an earlier rehearsal left")) << stopped.Output();
    ASSERT_TRUE(stopped.WaitForLine("The server restores the backup")) << stopped.Output();
    stopped.Stop();
    const Outcome outcome = stopped.Finish();
    EXPECT_EQ(outcome.exitCode, 3) << outcome.out << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, "The rehearsal was stopped")) << outcome.err;
  }
  EXPECT_FALSE(fs::exists(RehearsalFolder(work)));
  EXPECT_EQ(DatabaseFingerprint(work.Database()), database);
  EXPECT_EQ(ShutdownMode(work.Database()), "0");
}

// A small volume of its own holds the installation: its free space is less
// than the copy needs.
TEST(Rehearsal, AVolumeWithoutRoomForTheCopyGivesExit3AndNothingWritten) {
  const Workspace work(Parts::Both);
  const std::string image = work.Root() + "/small.img";
  const std::string volume = work.Root() + "/small";
  fs::create_directories(volume);
  ASSERT_EQ(std::system(("truncate -s 24M '" + image + "' && mkfs.ext4 -q -F '" + image +
                         "' && mount -o loop '" + image + "' '" + volume + "'")
                            .c_str()),
            0)
      << "mounting a small volume needs root";
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{volume};
  fs::remove_all(volume + "/lost+found");
  fs::permissions(volume, fs::perms(0755));
  ASSERT_EQ(std::system(("cp -a '" + work.Installation() + "' '" + volume + "/'").c_str()), 0);
  const std::string installation = volume + "/Velmora";
  const auto before = TreeBesideTheDatabase(volume);
  const std::string report = work.Root() + "/rehearsal.json";

  const Outcome rehearsal = work.Run({"--rehearse", "--report", report, installation});

  EXPECT_EQ(rehearsal.exitCode, 3) << rehearsal.out << rehearsal.err;
  EXPECT_TRUE(Contains(rehearsal.err, "Not enough free space for the rehearsal's copy")) << rehearsal.err;
  EXPECT_TRUE(Contains(ReadFile(report), "\"outcome\": \"not rehearsed\"")) << ReadFile(report);
  EXPECT_TRUE(TreeBesideTheDatabase(volume) == before) << "nothing was written";
}

}  // namespace
}  // namespace e2e
