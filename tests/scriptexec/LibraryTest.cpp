// The library through its C entry points, loaded as the runner loads it,
// and the updater's runner over it, against the real server.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Errors.h"
#include "core/Text.h"
#include "platform/Env.h"
#include "scriptexec/ConnectString.h"
#include "scriptexec/ScriptExecApi.h"
#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"
#include "server/ScriptRunner.h"
#include "server/uDBConnection.h"
#include "server/uIBEScript.h"
#include "tests/scriptexec/TestDatabase.h"
#include "tests/support/Isql.h"
#include "tests/support/ProgramFolderEnv.h"

namespace scriptexec {
namespace {

using testing::TestDatabase;

// What the library's callbacks received, in UTF-8.
struct Received {
  // One entry for each OnConnectError call, so the index is the order of the failed attempts.
  std::vector<std::string> connectErrors;
  // First the statement, then the message about it; the tests search the second part.
  std::vector<std::pair<std::string, std::string>> failures;
  std::vector<std::string> texts;
  std::vector<std::pair<int, int>> steps;
};
// Global because the callbacks are plain functions that get no context argument. The LibraryTest
// constructor empties it, so nothing carries over from one test to the next.
Received received;

// The library speaks Windows-1251. Converting here lets the tests compare messages with the UTF-8
// literals of this source.
std::int32_t SCRIPTEXEC_CALL OnConnectError(const char* message) {
  received.connectErrors.push_back(updater::Windows1251ToUtf8(message));
  return 0;
}
std::int32_t SCRIPTEXEC_CALL OnStatementError(const char* statement, const char* message) {
  received.failures.push_back({updater::Windows1251ToUtf8(statement), updater::Windows1251ToUtf8(message)});
  return 0;
}
std::int32_t SCRIPTEXEC_CALL OnText(std::int32_t, const char* text) {
  received.texts.push_back(updater::Windows1251ToUtf8(text));
  return 0;
}
// Answers 0 only when the flag is exactly 1, and 1 for every other value. Both numbers are
// recorded first, so a failed step shows up in the list too.
std::int32_t SCRIPTEXEC_CALL OnStep(std::int32_t number, std::int32_t succeeded) {
  received.steps.push_back({number, succeeded});
  return succeeded == 1 ? 0 : 1;
}

// Loads the library afresh for each test and unloads it afterwards. The destructor body runs
// before the members are destroyed, so a connection that a test left open is closed while db_
// still exists.
class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() {
    received = Received{};
    handle_ = libraries_.Load(std::string(SCRIPTEXEC_LIBRARY_FOLDER) + "/" + kLibraryFileName);
    if (handle_ == updater::platform::kNoHandle) {
      ADD_FAILURE() << libraries_.LastError();
      return;
    }
    // The function types are taken from the declarations in the API header, so a changed signature
    // shows up here at compile time. The leading :: is needed because the fixture's own Connect
    // hides the global one.
    connect_ = reinterpret_cast<decltype(&::Connect)>(libraries_.Symbol(handle_, kConnectExport));
    execText_ = reinterpret_cast<decltype(&::ExecScriptText)>(
        libraries_.Symbol(handle_, kExecScriptTextExport));
    execFile_ = reinterpret_cast<decltype(&::ExecScriptFile)>(
        libraries_.Symbol(handle_, kExecScriptFileExport));
  }
  ~LibraryTest() override { Unload(); }

  // May run twice: a test can call it and the destructor calls it again. Resetting the handle
  // turns the second call into a no-op. The three function pointers keep their old values, so
  // Connect, Run and execFile_ must not be used afterwards.
  void Unload() {
    if (handle_ != updater::platform::kNoHandle) libraries_.Unload(handle_);
    handle_ = updater::platform::kNoHandle;
  }

  // The temporary string lives until the end of the full expression, so the pointer stays valid
  // during the call but not after it.
  std::int32_t Connect(const ConnectParams& params) {
    return connect_(WriteConnectString(params).c_str(), OnConnectError);
  }
  // Takes UTF-8, as the tests are written, and hands the library Windows-1251. It needs a
  // successful Connect before each call, because the library drops its connection once the script
  // has run.
  std::int32_t Run(const std::string& utf8Script) {
    return execText_(updater::Utf8ToWindows1251(utf8Script).c_str(), OnStatementError, OnText, OnStep);
  }

  updater::platform::DynamicLibraries& libraries_ = updater::platform::DefaultEnv().libraries;
  updater::platform::Handle handle_ = updater::platform::kNoHandle;
  decltype(&::Connect) connect_ = nullptr;
  decltype(&::ExecScriptText) execText_ = nullptr;
  decltype(&::ExecScriptFile) execFile_ = nullptr;
  TestDatabase db_;
};

TEST_F(LibraryTest, RunsAScriptAndClosesTheConnection) {
  // The message after << is evaluated only when the assertion fails, so at(0) is not reached on
  // the empty list of a successful connect.
  ASSERT_EQ(Connect(db_.Params()), 0) << received.connectErrors.at(0);
  EXPECT_EQ(db_.OtherAttachments(), 1);
  EXPECT_EQ(Run("create table T (ID integer);\ninsert into T values (1);\n"), 0);
  EXPECT_TRUE(received.failures.empty());
  // Steps are numbered from 1, one for each statement, and the second number is the success flag.
  EXPECT_EQ(received.steps, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  EXPECT_EQ(db_.OtherAttachments(), 0);
  // The library's connection is already closed here, so finding the row also shows that the
  // script's work was committed.
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(5)) from T"), "1");

  // The connection went with the script call: a second call has none.
  EXPECT_NE(Run("insert into T values (2);"), 0);
  ASSERT_EQ(received.failures.size(), 1u);
  EXPECT_NE(received.failures[0].second.find("Нет подключения"), std::string::npos);
}

// No script runs between connecting and unloading, so the count can drop from 1 to 0 only through
// the unload itself.
TEST_F(LibraryTest, UnloadingTheLibraryClosesItsConnection) {
  ASSERT_EQ(Connect(db_.Params()), 0);
  EXPECT_EQ(db_.OtherAttachments(), 1);
  Unload();
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

// Makes three failing attempts, each for a different reason. Their order matters, since the checks
// below find each message by its index.
TEST_F(LibraryTest, ConnectFailuresAreReportedClearly) {
  ConnectParams wrongPassword = db_.Params();
  wrongPassword.password = "not the password";
  EXPECT_NE(Connect(wrongPassword), 0);

  // Keeps the valid password from Params() and spoils only the client library name, so the failure
  // comes from loading.
  ConnectParams noLibrary = db_.Params();
  noLibrary.clientLibrary = "no-such-fbclient.so";
  EXPECT_NE(Connect(noLibrary), 0);

  // Written by hand and passed straight to connect_, because the string has to lack the password
  // item altogether.
  EXPECT_NE(connect_("db_name=x; user_name=SYSDBA; clientlib=\"libfbclient.so.2\"", OnConnectError), 0);

  ASSERT_EQ(received.connectErrors.size(), 3u);
  EXPECT_NE(received.connectErrors[0].find("password"), std::string::npos) << received.connectErrors[0];
  EXPECT_NE(received.connectErrors[1].find("no-such-fbclient.so"), std::string::npos)
      << received.connectErrors[1];
  EXPECT_NE(received.connectErrors[2].find("нет параметра password"), std::string::npos)
      << received.connectErrors[2];
  // A message may be shown to the operator, so the server's password must not appear in it,
  // whichever way the attempt failed.
  for (const std::string& message : received.connectErrors) {
    EXPECT_EQ(message.find(testing::TestPassword()), std::string::npos);
  }
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

// The file name and the file's contents both hold Cyrillic letters, and both are given to the
// library in Windows-1251.
TEST_F(LibraryTest, RunsAScriptFile) {
  testing::TempFolder folder("velmora-se-file-");
  const std::string file = folder.Write("обновление.sql",
                                        updater::Utf8ToWindows1251("create table T (N varchar(20));\n"
                                                                   "insert into T values ('Да');\n"));
  ASSERT_EQ(Connect(db_.Params()), 0);
  EXPECT_EQ(execFile_(updater::Utf8ToWindows1251(file).c_str(), OnStatementError, OnText, OnStep), 0);
  EXPECT_TRUE(received.failures.empty());
  // Query returns the bytes as stored, in Windows-1251, so they are converted before the
  // comparison.
  EXPECT_EQ(updater::Windows1251ToUtf8(db_.Query("select N from T")), "Да");

  // The first script closed the connection, so the second run needs a new one.
  ASSERT_EQ(Connect(db_.Params()), 0);
  EXPECT_NE(execFile_(folder.In("missing.sql").c_str(), OnStatementError, OnText, OnStep), 0);
  ASSERT_EQ(received.failures.size(), 1u);
  EXPECT_NE(received.failures[0].second.find("missing.sql"), std::string::npos);
  // A script file that cannot be read must still end the connection, just as a finished script
  // does.
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

// Keeps the log lines in order, so that a test can check the first one and their number.
class Pane : public updater::LogPane {
 public:
  void AddLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Runs scripts through the updater's runner instead of calling the library's entry points. The
// environment is built on the folder that holds the library, and each test gets a database and a
// log pane of its own.
class RunnerTest : public ::testing::Test {
 protected:
  // The empty string after the password is the role, so these runs name none. The script is
  // converted to Windows-1251, matching the character set passed with it.
  void RunText(const std::string& utf8Script, const std::string& password,
               updater::TScriptRunMode mode = updater::srmReport) {
    updater::ExecuteScriptText(env_, pump_, testing::kClientLibrary, db_.DatabaseString(), "SYSDBA",
                               "WIN1251", password, "", updater::Utf8ToWindows1251(utf8Script), &pane_,
                               mode);
  }
  std::string Raised(const std::string& script, const std::string& password) {
    try {
      RunText(script, password);
    } catch (const updater::GeneralError& e) {
      return e.Message();
    }
    return "<none>";
  }

  updater::testsupport::ProgramFolderEnv libraryFolder_{SCRIPTEXEC_LIBRARY_FOLDER};
  // Refers into libraryFolder_, so it has to be declared after it.
  updater::platform::Env& env_ = libraryFolder_.env();
  updater::NoMessagePump pump_;
  Pane pane_;
  TestDatabase db_;
};

TEST_F(RunnerTest, AppliesAScript) {
  EXPECT_EQ(Raised("create table T (ID integer);\ninsert into T values (1);\n", testing::TestPassword()),
            "<none>");
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(5)) from T"), "1");
  EXPECT_EQ(pane_.lines.front(), "Выполнение скрипта: операторов 2");
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

TEST_F(RunnerTest, AFailingStatementFailsTheRunWithTheServersMessage) {
  const std::string message = Raised(
      "create table T (ID integer);\ninsert into T values ('x');\ninsert into T values (2);\n",
      testing::TestPassword());
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // parts of the message are separated by \r, not \n.
  EXPECT_EQ(message.rfind("Ошибка применения скрипта!\r-------   ERROR   --------\r", 0), 0u) << message;
  EXPECT_NE(message.find("conversion error from string \"x\""), std::string::npos) << message;
  EXPECT_NE(message.find("(строка скрипта 2)\r\r------- STATEMENT --------\r"
                         "insert into T values ('x')"),
            std::string::npos)
      << message;
  // The query works only if T exists, so the first statement's table is kept, while the valid
  // insert after the failing one leaves no row.
  EXPECT_EQ(db_.Query("select cast(count(*) as varchar(5)) from T"), "0");
  EXPECT_EQ(db_.OtherAttachments(), 0);
}

// The procedure always raises its exception, so the call in the last line fails. The hint must
// then stand between the heading and the error block; the ordinary failure in the test above has
// no such text there. The procedure is created in capitals and called in mixed case, so the hint
// must not depend on the case of the name.
TEST_F(RunnerTest, AFailingVersionCheckGetsTheHint) {
  const std::string message = Raised(
      "create exception E_VERSION 'Версия базы данных 7.1';\n"
      "SET TERM ^ ;\n"
      "create procedure CHECK_VERSIO (V integer, S integer) as begin exception E_VERSION; end^\n"
      "SET TERM ; ^\n"
      "Execute Procedure Check_Versio(8, 0);\n",
      testing::TestPassword());
  EXPECT_EQ(message.rfind("Ошибка применения скрипта!\r\rВероятно, имеет место несоответствие "
                          "между версией обновления и версией обновляемой базы данных!\r\r"
                          "-------   ERROR   --------\r",
                          0),
            0u)
      << message;
  EXPECT_NE(message.find("Версия базы данных 7.1"), std::string::npos) << message;
  EXPECT_EQ(pane_.lines.size(), 1u + 4u + 1u);  // start, the error block, the stop
}

// The password contains a semicolon and a blank, the same characters that separate the items of a
// connect string. It has to arrive as one value and be refused by the server, and the message must
// not repeat it.
TEST_F(RunnerTest, AWrongPasswordFailsTheConnection) {
  const std::string message = Raised("create table T (ID integer);", "wrong; password");
  EXPECT_EQ(message.rfind("Ошибка подключения к базе данных!\r", 0), 0u) << message;
  EXPECT_EQ(message.find("wrong; password"), std::string::npos);
}


// Runs one statement as SYSDBA on a connection with character set UTF8, so
// that its texts reach the server as this file writes them.
void ExecuteAsSysdba(const std::string& database, const std::string& sql) {
  const updater::fbclient::FbClientLibrary library(updater::platform::DefaultEnv().libraries,
                                                   testing::kClientLibrary);
  const auto& api = library.Api();
  updater::fbclient::ParameterBlock dpb;
  // A parameter block starts with its version byte; the items follow it.
  dpb.Byte(isc_dpb_version1)
      .String(isc_dpb_user_name, "SYSDBA")
      .String(isc_dpb_password, testing::TestPassword())
      .String(isc_dpb_lc_ctype, "UTF8");
  ISC_STATUS_ARRAY status;
  // The client library expects both handles to be zero before it fills them in. A zero tr later
  // also tells that no transaction was started.
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  api.isc_attach_database(status, 0, database.c_str(), &db, static_cast<short>(dpb.Length()), dpb.Data());
  // Raised at once, since without an attachment there is nothing to roll back or detach.
  updater::fbclient::RaiseOnError(api, status);
  api.isc_start_transaction(status, &tr, 1, &db, 0, nullptr);
  // If the start failed, the statement is skipped and status still holds that error for the branch
  // below.
  if (!updater::fbclient::HasError(status)) {
    api.isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 3, nullptr);
  }
  // A second status array for the clean-up calls, so that rollback and detach cannot overwrite the
  // error kept in status.
  ISC_STATUS_ARRAY done;
  if (updater::fbclient::HasError(status)) {
    if (tr) api.isc_rollback_transaction(done, &tr);
  } else {
    // Writes to status, not done, so a failing commit is reported as well. That matters for the
    // statements run here, since the server finishes much of a schema change at commit.
    api.isc_commit_transaction(status, &tr);
  }
  api.isc_detach_database(done, &db);
  // Comes after the detach, so that the exception does not leave the connection open.
  updater::fbclient::RaiseOnError(api, status);
}

// A user whose password has Cyrillic letters and who owns a database in a
// folder with Cyrillic letters: the texts the operator types and the
// installation folder of a Russian machine. (SYSDBA's own password is shared
// with everyone using the test server and stays as it is.)
class CyrillicOwnerTest : public RunnerTest {
 protected:
  // The program runs in the UTF-8 locale of its environment, which the
  // window toolkit sets at start-up; the client library converts the texts
  // by it.
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  // Puts back the locale a program starts with, so that later suites in this process do not run
  // under UTF-8.
  static void TearDownTestSuite() { std::setlocale(LC_CTYPE, "C"); }

  CyrillicOwnerTest() {
    namespace fs = std::filesystem;
    const std::string dataFolder = installation_.In("Велмора Клиент/DB_Data");
    fs::create_directories(dataFolder);
    // Opens DB_Data and then the folder above it, stopping before the temporary folder itself. The
    // database file is created by the server process, which may run under another account and must
    // be able to pass through each level. The loop ends only because installation_.Path() is an
    // ancestor of dataFolder.
    for (fs::path part = dataFolder; part != fs::path(installation_.Path()); part = part.parent_path()) {
      fs::permissions(part, fs::perms::all);
    }
    file_ = dataFolder + "/База.fdb";
    // The base fixture is complete by now, so db_ can serve as the database to attach to. "create
    // or alter" also copes with a user of the same name that an earlier run left behind.
    ExecuteAsSysdba(db_.DatabaseString(),
                    "create or alter user " + user_ + " password '" + password_ + "'");
    userMade_ = true;
    // An ordinary user may not create databases without this grant, and isql below creates one as
    // that user.
    ExecuteAsSysdba(db_.DatabaseString(), "grant create database to user " + user_);
    // The database is created by isql as its owner: isql reads the owner's
    // password from its environment in the locale's code page, here UTF-8.
    const char* names[] = {"ISC_USER", "ISC_PASSWORD", "LC_ALL"};
    // Each value is copied, because the pointer from getenv may become invalid once setenv is
    // called. The flag tells an unset variable from one set to an empty text.
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* name : names) {
      const char* value = std::getenv(name);
      saved.emplace_back(value ? value : "", value != nullptr);
    }
    ::setenv("ISC_USER", user_.c_str(), 1);
    ::setenv("ISC_PASSWORD", password_.c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const isql::Result created = isql::RunText(
        "CREATE DATABASE '" + Database() + "' DEFAULT CHARACTER SET WIN1251;\n", "");
    // Restores the environment before the result is checked: a variable that was set gets its old
    // value, even an empty one, and one that was not set is removed again.
    for (std::size_t i = 0; i < saved.size(); ++i) {
      if (saved[i].second) {
        ::setenv(names[i], saved[i].first.c_str(), 1);
      } else {
        ::unsetenv(names[i]);
      }
    }
    EXPECT_EQ(created.exitCode, 0) << created.err;
  }
  // Runs before the base fixture's members are destroyed, so db_ is still there to attach to. The
  // error is caught because an exception leaving a destructor would end the whole test program.
  ~CyrillicOwnerTest() override {
    if (!userMade_) return;
    try {
      ExecuteAsSysdba(db_.DatabaseString(), "drop user " + user_);
    } catch (const updater::GeneralError& e) {
      ADD_FAILURE() << "could not drop the test user " << user_ << ": " << e.Message();
    }
  }

  // The host and port in front make the client go through the server, so the server, not this
  // process, opens file_.
  std::string Database() const { return "localhost/3051:" + file_; }

  testing::TempFolder installation_{"velmora-se-cyr-"};
  std::string file_;
  // The process number keeps test programs that use the same server at the same time from sharing
  // a user.
  const std::string user_ = "VELMORA_CYR_" + std::to_string(::getpid());
  // Eight characters that all exist in Windows-1251: 8 bytes there but 16 in UTF-8, so a missed
  // conversion would give a different password and the login would fail.
  const std::string password_ = "Пароль№1";
  bool userMade_ = false;
};

// Takes the owner through the calls in order: list the users, shut the database down, run a
// script, bring it back online. Each call gets the same Cyrillic path and password, so one that
// converts them differently fails here.
TEST_F(CyrillicOwnerTest, EveryCallReachesTheServerWithTheSameTexts) {
  const std::string lib = testing::kClientLibrary;
  // Starts with an entry on purpose: the list can end up empty only if the call replaces the old
  // contents instead of adding to them.
  std::vector<updater::AttachedUser> users = {{"left from before", ""}};
  ASSERT_NO_THROW(updater::GetAttachedUsers(env_, lib, Database(), user_, password_, "", users));
  EXPECT_TRUE(users.empty());

  ASSERT_NO_THROW(updater::SetDatabaseShutdown(env_, lib, Database(), user_, password_));
  // Caught here so that the failure shows the message and the database is still brought online
  // afterwards.
  try {
    updater::ExecuteScriptText(env_, pump_, lib, Database(), user_, "WIN1251", password_, "",
                               updater::Utf8ToWindows1251("create table T (NAME varchar(20));\n"
                                                          "insert into T values ('Пароль подошёл');\n"),
                               &pane_, updater::srmReport);
  } catch (const updater::GeneralError& e) {
    ADD_FAILURE() << e.Message();
  }
  EXPECT_NO_THROW(updater::SetDatabaseOnline(env_, lib, Database(), user_, password_));

  TestDatabase owned(file_);
  EXPECT_EQ(updater::Windows1251ToUtf8(owned.Query("select NAME from T")), "Пароль подошёл");
  EXPECT_EQ(owned.OtherAttachments(), 0);
}

// The server quotes file names as the client gave them (UTF-8 here) and
// object names in the connection's character set: both reach the operator
// as they were written.
TEST_F(CyrillicOwnerTest, ServerMessagesKeepCyrillicFileAndObjectNames) {
  const std::string lib = testing::kClientLibrary;
  // Like Raised, but for a chosen database and as the Cyrillic owner instead of SYSDBA.
  const auto raised = [&](const std::string& database, const std::string& script) {
    try {
      updater::ExecuteScriptText(env_, pump_, lib, database, user_, "WIN1251", password_, "",
                                 updater::Utf8ToWindows1251(script), &pane_, updater::srmReport);
    } catch (const updater::GeneralError& e) {
      return e.Message();
    }
    // Spelled out as std::string because every return of a lambda without a declared return type
    // must have the same type.
    return std::string("<none>");
  };

  // The folder exists and only the file is missing, so the server's message has to quote the whole
  // Cyrillic path.
  const std::string missing = installation_.In("Велмора Клиент/DB_Data/Нет.fdb");
  const std::string notConnected = raised("localhost/3051:" + missing, "create table T (ID integer);\n");
  EXPECT_EQ(notConnected.rfind("Ошибка подключения к базе данных!\r", 0), 0u) << notConnected;
  EXPECT_NE(notConnected.find("\"" + missing + "\""), std::string::npos) << notConnected;

  // The second insert repeats key 1 and breaks the primary key. Both names are quoted Cyrillic
  // identifiers, so the server's message must bring them back unharmed.
  const std::string refused = raised(
      Database(),
      "create table \"ТАБЛИЦА\" (ID integer constraint \"ПК_ТАБ\" primary key);\n"
      "insert into \"ТАБЛИЦА\" values (1);\n"
      "insert into \"ТАБЛИЦА\" values (1);\n");
  EXPECT_NE(refused.find("constraint \"ПК_ТАБ\" on table \"ТАБЛИЦА\""), std::string::npos) << refused;
}

// The role item goes to the server only when a role is named, and the
// character set always: both as the attachment sees them.
TEST_F(RunnerTest, AttachmentsCarryTheRoleAndTheCharacterSet) {
  const std::string lib = testing::kClientLibrary;
  // Each call commits in its own transaction, so the role exists by the time it is granted.
  ExecuteAsSysdba(db_.DatabaseString(), "create role VELMORA_ROLE");
  ExecuteAsSysdba(db_.DatabaseString(), "grant VELMORA_ROLE to SYSDBA");
  // Leaves out the asking connection and the server's own attachments, so that the one under test
  // is the only row.
  const std::string seen =
      "select trim(a.mon$role) || ' ' || trim(c.rdb$character_set_name) from mon$attachments a "
      "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
      "where a.mon$attachment_id <> current_connection and a.mon$system_flag = 0";

  // The connection lives for one pass of the loop, so the second pass again finds a single
  // attachment. An attachment without a role is listed by the server as NONE.
  for (const std::string role : {"", "VELMORA_ROLE"}) {
    updater::UseClientLibrary(lib);
    updater::TDBConnection connection(env_, db_.DatabaseString(), "SYSDBA", testing::TestPassword(), role);
    connection.Attach();
    EXPECT_EQ(db_.Query(seen), (role.empty() ? "NONE" : role) + " WIN1251");
  }

  // The runner's connection, as a script run sees it.
  for (const std::string role : {"", "VELMORA_ROLE"}) {
    // Recreated in each pass, so that the row of the previous role is gone.
    ExecuteAsSysdba(db_.DatabaseString(), "recreate table SEEN (R varchar(63), CS varchar(63))");
    // The script records its own attachment from the inside, because the connection is already
    // closed when the call returns and could not be looked up from outside.
    updater::ExecuteScriptText(
        env_, pump_, lib, db_.DatabaseString(), "SYSDBA", "WIN1251", testing::TestPassword(), role,
        "insert into SEEN select current_role, c.rdb$character_set_name from mon$attachments a "
        "join rdb$character_sets c on c.rdb$character_set_id = a.mon$character_set_id "
        "where a.mon$attachment_id = current_connection;\n",
        &pane_, updater::srmReport);
    EXPECT_EQ(db_.Query("select trim(R) || ' ' || trim(CS) from SEEN"),
              (role.empty() ? "NONE" : role) + " WIN1251");
  }
}

}  // namespace
}  // namespace scriptexec
