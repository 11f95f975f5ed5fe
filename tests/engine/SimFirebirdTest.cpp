// The simulated server answers the administration calls and the script
// runner the way the engine's tests rely on: users, shutdown, online, the
// already-in-mode refusal, a stopped service, a wrong password, a script
// that changes the database file and fails where it is told, and the
// database file held only while somebody is attached.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/MessagePump.h"
#include "server/uIBEScript.h"
#include "tests/engine/support/RecordingHost.h"
#include "tests/engine/support/SimInstallation.h"
#include "tests/support/MessageOf.h"

namespace updater::test {
namespace {

using testsupport::MessageOf;

// Exercises the simulated Firebird server through the updater's own calls, so that the engine's
// tests can build on its answers. Each helper runs one call and returns the text it raised, with
// "(nothing raised)" for success, so a refusal and a success are checked by the same string
// comparison. A test sets the server's state or a chosen failure first, makes the calls, then
// reads what the server recorded: its requests in order, the statements applied and the
// attachments still open. The database path in the calls carries the host and port, while the file
// checks use the bare path.
class SimFirebirdTest : public ::testing::Test {
 protected:
  std::string Database() const { return "localhost/3051:" + installation_.DatabasePath(); }

  std::string Shutdown(const std::string& password = kSimPassword) {
    return MessageOf(
        [&] { SetDatabaseShutdown(machine_.env(), kSimClientLibrary, Database(), "SYSDBA", password); });
  }
  std::string Online(const std::string& password = kSimPassword) {
    return MessageOf(
        [&] { SetDatabaseOnline(machine_.env(), kSimClientLibrary, Database(), "SYSDBA", password); });
  }
  std::string RunScript(LinesPane& pane) {
    NoMessagePump pump;
    return MessageOf([&] {
      ExecuteScriptText(machine_.env(), pump, kSimClientLibrary, Database(), "SYSDBA", "WIN1251",
                        kSimPassword, "", SimInstallation::kScript, &pane, srmReport);
    });
  }
  // Changes what the service manager reports, not the server object, so the server's mode, users
  // and recorded requests stay as the test left them.
  void StopService() {
    machine_.services().ScriptReports(installation_.ServiceName(), {{platform::kServiceStopped, 0, 0}});
  }

  platform::sim::SimMachine machine_;
  SimInstallation installation_{machine_};
  // Refers into installation_, which is itself built on machine_, so the three members must keep
  // this order.
  SimFirebird& server_ = installation_.firebird();
};

// One entry per other attachment, also under the caller's own name: a
// client attached as SYSDBA beside the updater's SYSDBA, where
// isc_info_user_names gives the name once (Firebird 4.0.6 and later).
TEST_F(SimFirebirdTest, ListsEveryOtherAttachmentAlsoUnderTheCallersName) {
  struct Case {
    std::vector<std::string> others;
    std::vector<AttachedUser> users;
  };
  const Case cases[] = {
      {{}, {}},
      {{"ANNA", "BORIS"}, {{"ANNA", ""}, {"BORIS", ""}}},
      {{"SYSDBA"}, {{"SYSDBA", ""}}},
      {{"SYSDBA", "ANNA", "SYSDBA"}, {{"SYSDBA", ""}, {"ANNA", ""}, {"SYSDBA", ""}}},
  };
  for (const Case& c : cases) {
    server_.otherUsers = c.others;
    // One server serves all four cases. Without the clearing, the second case would find two
    // "users" entries and fail.
    server_.requests.clear();
    // The stale entry shows that the call replaces the list instead of adding to it. In the first
    // case nobody else is attached, so the result must be empty.
    std::vector<AttachedUser> users = {{"left from before", ""}};
    GetAttachedUsers(machine_.env(), kSimClientLibrary, Database(), "SYSDBA", kSimPassword, "", users);
    EXPECT_EQ(users, c.users) << c.others.size() << " others";
    EXPECT_EQ(server_.requests, std::vector<std::string>{"users"});
    EXPECT_EQ(server_.OpenAttachments(), 0);
    EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  }
}

TEST_F(SimFirebirdTest, ShutdownAndOnlineRefuseTheModeTheDatabaseIsIn) {
  server_.otherUsers = {"ANNA"};
  // The simulated database starts online, so going online is refused at once. A find result of 0
  // means that the text begins with the marker.
  EXPECT_EQ(Online().find(kAlreadyInModeText), 0u);
  EXPECT_EQ(Shutdown(), "(nothing raised)");
  EXPECT_TRUE(server_.shutDown);
  EXPECT_TRUE(server_.otherUsers.empty());  // forced out
  // The refusal quotes the bare file path, without the "localhost/3051:" that the caller passed
  // in.
  EXPECT_EQ(Shutdown(), std::string(kAlreadyInModeText) + " \"" + installation_.DatabasePath() + "\"");
  EXPECT_EQ(Online(), "(nothing raised)");
  EXPECT_FALSE(server_.shutDown);
  // Refused calls are recorded too, so four calls leave four entries, and the order shows which of
  // them changed the mode.
  EXPECT_EQ(server_.requests,
            (std::vector<std::string>{"online refused", "shutdown", "shutdown refused", "online"}));
  EXPECT_EQ(server_.OpenAttachments(), 0);
}

TEST_F(SimFirebirdTest, WrongPasswordAndStoppedServiceAreRefused) {
  EXPECT_NE(Shutdown("wrong").find("Your user name and password are not defined"), std::string::npos);
  // Stopped only after the password check, so the first refusal comes from the password and the
  // second from the unreachable server. Neither leaves an entry in requests.
  StopService();
  EXPECT_NE(Online().find("Unable to complete network request"), std::string::npos);
  EXPECT_TRUE(server_.requests.empty());
  EXPECT_EQ(server_.OpenAttachments(), 0);
}

TEST_F(SimFirebirdTest, ChosenFailuresCarryTheirText) {
  server_.onlineFailure = "online refused for the test";
  // The database has to be in shutdown for going online to be a real change. It is still in
  // shutdown afterwards, so a chosen failure leaves the mode alone.
  server_.shutDown = true;
  EXPECT_EQ(Online(), "online refused for the test");
  EXPECT_TRUE(server_.shutDown);
}

TEST_F(SimFirebirdTest, AScriptRunAppendsEveryStatementToTheDatabase) {
  LinesPane pane;
  EXPECT_EQ(RunScript(pane), "(nothing raised)");
  EXPECT_EQ(SimInstallation::Snapshot(installation_.ServerFolder())["Velmora.fdb"],
            SimInstallation::UpdatedDatabase());
  EXPECT_EQ(server_.appliedStatements, SimInstallation::kScriptStatements);
  EXPECT_EQ(server_.OpenAttachments(), 0);
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(SimFirebirdTest, AScriptRunFailsAtTheChosenStatementAndKeepsWhatWentBefore) {
  // Statement 1 is applied and statement 2 raises, so the count is 1 and the file matches neither
  // the old nor the fully updated database.
  server_.failingStatement = 2;
  LinesPane pane;
  const std::string error = RunScript(pane);
  EXPECT_EQ(error.rfind("Ошибка применения скрипта!\r", 0), 0u) << error;
  EXPECT_NE(error.find("EXECUTE PROCEDURE CHECK_VERSION('7.0');"), std::string::npos);
  EXPECT_EQ(server_.appliedStatements, 1);
  const std::string database = SimInstallation::Snapshot(installation_.ServerFolder())["Velmora.fdb"];
  EXPECT_NE(database, SimInstallation::kOldDatabase);
  EXPECT_NE(database, SimInstallation::UpdatedDatabase());
  EXPECT_EQ(server_.OpenAttachments(), 0);
}

TEST_F(SimFirebirdTest, DatabaseFileIsHeldWhileUsersAreAttachedToARunningServer) {
  auto& files = machine_.env().files;
  server_.otherUsers = {"ANNA"};
  EXPECT_EQ(files.OpenExclusive(installation_.DatabasePath()), platform::kNoHandle);
  ASSERT_EQ(Shutdown(), "(nothing raised)");
  const auto handle = files.OpenExclusive(installation_.DatabasePath());
  EXPECT_NE(handle, platform::kNoHandle);
  files.CloseFile(handle);

  // A user is attached and the database is online again, the state in which the exclusive open
  // failed above. The stopped service is the one difference that lets the file go.
  server_.otherUsers = {"BORIS"};
  server_.shutDown = false;
  StopService();
  EXPECT_TRUE(files.DeleteFile(installation_.DatabasePath()));
}

TEST_F(SimFirebirdTest, TheSelfExtractorWritesTheClientFilesWhereItRuns) {
  const std::string folder = machine_.PathIn("New");
  auto& files = machine_.env().files;
  ASSERT_TRUE(files.CreateFolder(folder));
  const auto archive = machine_.resources().Find("EXEFILE", "files");
  ASSERT_TRUE(archive.has_value());
  ASSERT_TRUE(files.WriteFile(folder + "/files.exe", *archive));
  const auto program = machine_.env().processes.StartProgram({folder + "/files.exe", "", folder, 1});
  ASSERT_NE(program, platform::kNoHandle);
  // The folder is read after the program has ended, when its files are complete.
  EXPECT_EQ(machine_.env().processes.WaitAndClose(program), 0u);
  const auto tree = SimInstallation::Snapshot(folder);
  EXPECT_EQ(tree.at("Velmora.exe"), SimInstallation::kNewClient);
  EXPECT_EQ(tree.at("Velmora.chm"), SimInstallation::kNewHelp);
}

}  // namespace
}  // namespace updater::test
