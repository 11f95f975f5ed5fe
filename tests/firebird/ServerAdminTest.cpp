// The administration calls against the real server.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "server/uDBConnection.h"
#include "server/uIBEScript.h"
#include "tests/firebird/FirebirdTestServer.h"
#include "tests/support/MessageOf.h"

namespace updater {
namespace {

using fbtest::kClientLibrary;
using fbtest::RawAttachment;
using fbtest::TestDatabase;
using fbtest::TestPassword;
using testsupport::MessageOf;

// Checks the attached-user list, the shutdown and online calls and the connection class against a
// live database. The fixture holds the environment, the password and the test database, and its
// Users() asks the server who is attached. A test opens or closes attachments or changes the mode,
// then compares that list before and after. Refused calls are judged by the text of their error,
// obtained through MessageOf.
constexpr const char* kWrongLogin =
    "Your user name and password are not defined. Ask your database administrator to set up a "
    "Firebird login";
// The host the server reports for a client of this machine: the first
// address of "localhost", which the server binds alone (::1 where the hosts
// file gives localhost that address as well, as a new installation's does).
std::string LocalhostAddress() {
  // AF_UNSPEC admits IPv4 and IPv6 alike, so the resolver's own order decides which address comes
  // first. SOCK_STREAM avoids one entry for each socket type.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // A failed lookup leaves no list to free, so this early return skips freeaddrinfo.
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0 || found == nullptr) return "127.0.0.1";
  // The IPv6 length also fits any IPv4 text, and the zero fill leaves an empty string if inet_ntop
  // fails.
  char text[INET6_ADDRSTRLEN] = {};
  // inet_ntop wants the bare address bytes, which lie at different offsets in the two socket
  // structures, so the family picks the cast.
  const void* address =
      found->ai_family == AF_INET6
          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr)
          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
  inet_ntop(found->ai_family, address, text, sizeof text);
  freeaddrinfo(found);
  return text;
}
const std::string kLoopback = LocalhostAddress();
constexpr const char* kModeInvalid = "Target shutdown mode is invalid for database";

class ServerAdminTest : public ::testing::Test {
 protected:
  ServerAdminTest() : env_(platform::DefaultEnv()), password_(TestPassword()) {}

  // The list starts with a stale entry, so an empty result proves that the call replaces the
  // caller's list instead of appending to it.
  std::vector<AttachedUser> Users(const std::string& userName = "SYSDBA") {
    std::vector<AttachedUser> users = {{"left from before", ""}};
    GetAttachedUsers(env_, kClientLibrary, database_.DatabaseString(), userName, password_, "", users);
    return users;
  }

  platform::Env& env_;
  std::string password_;
  // As a fixture member it outlives the attachments that are locals of a test body.
  TestDatabase database_;
};

// The server's own cache writer and garbage collector attachments are
// left out as this call's own is, and each other attachment is listed, the
// ones under the caller's own name too, oldest first, with the client's
// host.
TEST_F(ServerAdminTest, AttachedUsersAreEveryOtherClientAttachment) {
  const AttachedUser sysdba{"SYSDBA", kLoopback};
  EXPECT_EQ(Users(), std::vector<AttachedUser>{});

  RawAttachment otherSysdba(database_.DatabaseString(), "SYSDBA", password_);
  EXPECT_EQ(Users(), std::vector<AttachedUser>{sysdba});

  // Declared outside the block below, so the user outlives the attachment made under its name.
  fbtest::TestUser user(database_.DatabaseString(), "VELMORA_TEST_USER");
  {
    RawAttachment otherUser(database_.DatabaseString(), user.Name(), user.Password());
    RawAttachment secondSysdba(database_.DatabaseString(), "SYSDBA", password_);
    // The expected order is the order of attaching: the first SYSDBA, the test user, the second
    // SYSDBA. The lower-case login shows that the case of the caller's name changes nothing.
    EXPECT_EQ(Users("sysdba"), (std::vector<AttachedUser>{sysdba, {user.Name(), kLoopback}, sysdba}));
  }
  EXPECT_EQ(Users(), std::vector<AttachedUser>{sysdba});
}

TEST_F(ServerAdminTest, ADestroyedConnectionIsDetached) {
  // The connection's constructor takes no library name, unlike the free functions, so the library
  // is chosen beforehand.
  UseClientLibrary(kClientLibrary);
  {
    // There is no explicit detach: only leaving the block can end this attachment, which the empty
    // list afterwards confirms.
    TDBConnection connection(env_, database_.DatabaseString(), "SYSDBA", password_, "");
    connection.Attach();
    EXPECT_TRUE(connection.Attached());
    EXPECT_EQ(Users(), (std::vector<AttachedUser>{{"SYSDBA", kLoopback}}));
  }
  EXPECT_EQ(Users(), std::vector<AttachedUser>{});
}

TEST_F(ServerAdminTest, ShutdownAndOnlineEachRefuseTheModeTheDatabaseIsIn) {
  const std::string database = database_.DatabaseString();
  // The server quotes the bare file path, without the host prefix that DatabaseString() carries.
  const std::string modeInvalid = std::string(kModeInvalid) + " \"" + database_.Path() + "\"";

  SetDatabaseShutdown(env_, kClientLibrary, database, "SYSDBA", password_);
  // SYSDBA still gets in while the database is shut down.
  EXPECT_EQ(Users(), std::vector<AttachedUser>{});
  EXPECT_EQ(MessageOf([&] { SetDatabaseShutdown(env_, kClientLibrary, database, "SYSDBA", password_); }),
            modeInvalid);

  // The first online call is accepted because the database is shut down; the repeat below is
  // refused because it is online by then.
  SetDatabaseOnline(env_, kClientLibrary, database, "SYSDBA", password_);
  EXPECT_EQ(MessageOf([&] { SetDatabaseOnline(env_, kClientLibrary, database, "SYSDBA", password_); }),
            modeInvalid);
  EXPECT_EQ(Users(), std::vector<AttachedUser>{});
}

TEST_F(ServerAdminTest, AnOtherUserIsKeptOutDuringTheShutdown) {
  fbtest::TestUser user(database_.DatabaseString(), "VELMORA_TEST_USER");
  SetDatabaseShutdown(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_);
  // The constructor itself attaches, so a temporary object is enough to try the login.
  EXPECT_THROW(RawAttachment(database_.DatabaseString(), user.Name(), user.Password()), GeneralError);
  SetDatabaseOnline(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_);
  // The same login now succeeds, so the earlier refusal came from the shutdown and not from the
  // credentials.
  EXPECT_NO_THROW(RawAttachment(database_.DatabaseString(), user.Name(), user.Password()));
}

TEST_F(ServerAdminTest, ServerRefusalsCarryTheServersText) {
  const std::string database = database_.DatabaseString();
  // Adding a suffix gives a password that differs from the right one, whatever that is.
  const std::string wrong = password_ + "-wrong";
  std::vector<AttachedUser> users = {{"kept", ""}};
  EXPECT_EQ(
      MessageOf([&] { GetAttachedUsers(env_, kClientLibrary, database, "SYSDBA", wrong, "", users); }),
      kWrongLogin);
  // A refused call leaves the caller's list as it was, while a successful one replaces it.
  EXPECT_EQ(users, (std::vector<AttachedUser>{{"kept", ""}}));
  EXPECT_EQ(MessageOf([&] { SetDatabaseShutdown(env_, kClientLibrary, database, "SYSDBA", wrong); }),
            kWrongLogin);
  EXPECT_EQ(MessageOf([&] { SetDatabaseOnline(env_, kClientLibrary, database, "SYSDBA", wrong); }),
            kWrongLogin);
  // Nothing was sent: the database is still online and open to all.
  EXPECT_EQ(MessageOf([&] { SetDatabaseOnline(env_, kClientLibrary, database, "SYSDBA", password_); }),
            std::string(kModeInvalid) + " \"" + database_.Path() + "\"");

  const std::string missing = fbtest::kServerPrefix + database_.Path() + ".missing";
  const std::string missingError = MessageOf(
      [&] { GetAttachedUsers(env_, kClientLibrary, missing, "SYSDBA", password_, "", users); });
  // rfind with position 0 can match only at the start, so this is a prefix test; the text after
  // the first line is left open.
  EXPECT_EQ(missingError.rfind(
                "I/O error during \"open\" operation for file \"" + database_.Path() + ".missing\"\r\n", 0),
            0u)
      << missingError;

  // Kept in scope until the loop has ended, since both calls use its port number.
  const fbtest::RefusingPort refusing;
  const std::string noServer = "localhost/" + std::to_string(refusing.Number()) + ":" + database_.Path();
  for (const std::string& error :
       {MessageOf(
            [&] { GetAttachedUsers(env_, kClientLibrary, noServer, "SYSDBA", password_, "", users); }),
        MessageOf([&] { SetDatabaseShutdown(env_, kClientLibrary, noServer, "SYSDBA", password_); })}) {
    EXPECT_EQ(error.rfind("Unable to complete network request to host \"localhost\"", 0), 0u) << error;
  }
}

TEST_F(ServerAdminTest, ParametersAreCheckedBeforeTheLibraryIsLoaded) {
  std::vector<AttachedUser> users;
  const std::string database = database_.DatabaseString();
  // A password of one blank counts as not set. Getting this message instead of a load error for
  // the absent library proves that the check comes first.
  EXPECT_EQ(MessageOf([&] { GetAttachedUsers(env_, "libmissing.so", database, "SYSDBA", " ", "", users); }),
            "Не задан пароль!");
  EXPECT_EQ(MessageOf([&] { SetDatabaseShutdown(env_, "libmissing.so", database, "", password_); }),
            "Не задано имя пользователя!");
  // With complete parameters the same calls do reach the loading step, and the error names the
  // library.
  for (const std::string& error :
       {MessageOf(
            [&] { GetAttachedUsers(env_, "libmissing.so", database, "SYSDBA", password_, "", users); }),
        MessageOf([&] { SetDatabaseShutdown(env_, "libmissing.so", database, "SYSDBA", password_); }),
        MessageOf([&] { SetDatabaseOnline(env_, "libmissing.so", database, "SYSDBA", password_); })}) {
    EXPECT_NE(error.find("\"libmissing.so\""), std::string::npos) << error;
  }
  // The failed load left nothing attached.
  EXPECT_EQ(Users(), std::vector<AttachedUser>{});
}

}  // namespace
}  // namespace updater
