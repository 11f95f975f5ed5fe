/*
 * Checks two steps that come before a connection, the test for missing connection values and the
 * splitting of a database string, and then the service requests built from the split result. The
 * first two are table driven: a row holds the input and the expected outcome, and a lambda turns
 * the row's name into the test name. The split parts feed the last tests, where the server part
 * gives the service manager name and the path part goes into the shutdown and online requests.
 * Those requests are compared byte by byte, so a change in item order or length width shows up at
 * once.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/Errors.h"
#include "fbclient/ParameterBlock.h"
#include "server/ServiceRequests.h"
#include "server/uDBConnection.h"

namespace updater {
namespace {

struct ParamsCase {
  const char* name;
  const char* library;
  const char* database;
  const char* user;
  const char* password;
  const char* message;  // empty: accepted
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const ParamsCase& c, std::ostream* os) { *os << c.name; }

class CheckConnectParamsTest : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(CheckConnectParamsTest, RaisesTheFirstMissingValue) {
  const ParamsCase& c = GetParam();
  // The text is compared through std::string, because comparing the two pointers would say nothing
  // about their contents.
  if (std::string(c.message).empty()) {
    EXPECT_NO_THROW(CheckConnectParams(c.library, c.database, c.user, c.password));
    return;
  }
  try {
    CheckConnectParams(c.library, c.database, c.user, c.password);
    // FAIL returns from the test function and throws nothing, so the handler below cannot swallow
    // it.
    FAIL() << "accepted";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), c.message);
  }
}

// The rows fix the order library, database, user, password: with all four empty the library is
// reported, and with a blank user and an empty password the user is. A value made of blanks or
// control characters counts as missing, while " pass word " is accepted because it holds other
// characters too.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckConnectParamsTest,
    ::testing::Values(
        ParamsCase{"NothingGiven", "", "", "", "", "Не задана клиентская библиотека!"},
        ParamsCase{"BlankLibrary", " \t\r\n", "db", "SYSDBA", "pw", "Не задана клиентская библиотека!"},
        ParamsCase{"UnprintableDatabase", "fbclient.dll", "\x01 ", "SYSDBA", "pw",
                   "Не задана база данных!"},
        ParamsCase{"BlankUser", "fbclient.dll", "db", "  ", "", "Не задано имя пользователя!"},
        ParamsCase{"BlankPassword", "fbclient.dll", "db", "SYSDBA", "    ", "Не задан пароль!"},
        ParamsCase{"PasswordWithSpaces", "fbclient.dll", "db", "SYSDBA", " pass word ", ""},
        ParamsCase{"ServerAndPath", "fbclient.dll", "localhost/3051:C:\\QPX\\DB_Data\\a.fdb", "SYSDBA", "x",
                   ""}),
    [](const ::testing::TestParamInfo<ParamsCase>& info) { return std::string(info.param.name); });

struct SplitCase {
  const char* name;
  const char* database;
  const char* server;
  const char* path;
  TDatabaseKind kind;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitDatabaseStringTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitDatabaseStringTest, SplitsByTheFirstMatchingRule) {
  const SplitCase& c = GetParam();
  const TDatabaseParts parts = SplitDatabaseString(c.database);
  EXPECT_EQ(parts.server, c.server);
  EXPECT_EQ(parts.path, c.path);
  EXPECT_EQ(parts.kind, c.kind);
}

// Rows are chosen so that several rules could apply and the expected result shows which one wins.
// "C:\a:b" looks like a drive path, but its second colon makes it split at the first one, into
// server "C" and path "\a:b".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDatabaseStringTest,
    ::testing::Values(
        SplitCase{"TcpWindowsPath", "localhost/3051:C:\\QPX\\Velmora\\DB_Data\\DB.FDB", "localhost/3051",
                  "C:\\QPX\\Velmora\\DB_Data\\DB.FDB", TDatabaseKind::TcpIp},
        SplitCase{"TcpLinuxPath", "localhost/3051:/opt/QPX/Velmora/DB_Data/db.fdb", "localhost/3051",
                  "/opt/QPX/Velmora/DB_Data/db.fdb", TDatabaseKind::TcpIp},
        SplitCase{"LocalDrivePath", "C:\\DB\\a.fdb", "", "C:\\DB\\a.fdb", TDatabaseKind::Local},
        SplitCase{"NamedPipe", "\\\\server\\C:\\DB\\a.fdb", "server", "C:\\DB\\a.fdb",
                  TDatabaseKind::NamedPipe},
        SplitCase{"Spx", "server@vol:db.fdb", "server", "vol:db.fdb", TDatabaseKind::Spx},
        SplitCase{"BareFileName", "db.fdb", "", "db.fdb", TDatabaseKind::Local},
        // A drive path is local only when no colon follows its drive's own.
        SplitCase{"ColonAfterTheDrive", "C:\\a:b", "C", "\\a:b", TDatabaseKind::TcpIp},
        // Two backslashes anywhere make a named pipe, not only at the start;
        // the first two characters are dropped whatever they are.
        SplitCase{"TwoBackslashesInside", "x\\\\srv\\db", "", "srv\\db", TDatabaseKind::NamedPipe},
        // Two backslashes win over "@", and "@" over ":".
        SplitCase{"PipeBeforeAt", "\\\\srv@x\\db", "srv@x", "db", TDatabaseKind::NamedPipe},
        SplitCase{"AtBeforeColon", "srv@x:db", "srv", "x:db", TDatabaseKind::Spx},
        SplitCase{"DriveAlone", "C:", "C", "", TDatabaseKind::TcpIp},
        SplitCase{"Empty", "", "", "", TDatabaseKind::Local}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(ServiceRequestsTest, ServiceManagerNameFollowsTheServerPart) {
  EXPECT_EQ(ServiceManagerName(SplitDatabaseString("localhost/3051:C:\\DB\\a.fdb")),
            "localhost/3051:service_mgr");
  EXPECT_EQ(ServiceManagerName(SplitDatabaseString("C:\\DB\\a.fdb")), "service_mgr");
}

// Taking int lets values above 127 be listed without a narrowing error, and push_back keeps zero
// bytes that a conversion from a C string would stop at.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

TEST(ServiceRequestsTest, RequestsCarryThePathPartAndTheItemsInOrder) {
  const std::string path = SplitDatabaseString("localhost/3051:C:\\DB\\a.fdb").path;
  ASSERT_EQ(path, "C:\\DB\\a.fdb");
  fbclient::ParameterBlock shutdown;
  BuildShutdownRequest(shutdown, path);
  // The pair 11, 0 is the length of the path, low byte first: "C:\DB\a.fdb" has 11 characters. The
  // server part must not be counted or sent.
  EXPECT_EQ(shutdown.Bytes(), Bytes({8, 106, 11, 0}) + path + Bytes({7, 1, 0, 0, 0}));
  fbclient::ParameterBlock online;
  BuildOnlineRequest(online, path);
  EXPECT_EQ(online.Bytes(), Bytes({8, 106, 11, 0}) + path + Bytes({108, 0x00, 0x02, 0, 0}));
  fbclient::ParameterBlock attach;
  BuildServiceAttachBlock(attach, "SYSDBA", "pw");
  // The strings here have a length of one byte, 6 for "SYSDBA" and 2 for "pw", unlike the two-byte
  // length of the path above.
  EXPECT_EQ(attach.Bytes(), Bytes({2, 2, 28, 6}) + "SYSDBA" + Bytes({29, 2}) + "pw");
}

}  // namespace
}  // namespace updater
