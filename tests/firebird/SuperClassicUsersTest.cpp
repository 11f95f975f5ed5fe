// The attached users on a real server in SuperClassic mode: the second
// server that the fixture "firebird_superclassic" runs from the test
// server's binaries (superclassic-server.sh), on localhost port
// SUPERCLASSIC_PORT. Since Firebird 3 one server binary runs every mode,
// so the executable's name tells the updater "SUPER" whatever the mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fbclient/ParameterBlock.h"
#include "fbclient/StatusVector.h"
#include "server/ServerMode.h"
#include "server/uIBEScript.h"
#include "tests/firebird/FirebirdTestServer.h"

namespace updater {
namespace {

using fbtest::kClientLibrary;
using fbtest::TestApi;

const std::string kSuperClassicPrefix = "localhost/" + std::to_string(SUPERCLASSIC_PORT) + ":";

// A client of the database with a transaction open, as a working
// application holds one, both ended at the end.
class WorkingClient {
 public:
  WorkingClient(const std::string& database, const std::string& user, const std::string& password) {
    const fbclient::FbApi& api = TestApi();
    fbclient::ParameterBlock dpb;
    dpb.Byte(isc_dpb_version1).String(isc_dpb_user_name, user).String(isc_dpb_password, password);
    fbclient::StatusVector status{};
    api.isc_attach_database(status, static_cast<short>(database.size()), database.c_str(), &database_,
                            static_cast<short>(dpb.Length()), dpb.Data());
    fbclient::RaiseOnError(api, status);
    api.isc_start_transaction(status, &transaction_, 1, &database_, 0, nullptr);
    if (fbclient::HasError(status)) {
      const std::string text = fbclient::StatusText(api, status);
      fbclient::StatusVector ignored{};
      api.isc_detach_database(ignored, &database_);
      throw GeneralError(text);
    }
  }
  ~WorkingClient() {
    fbclient::StatusVector status{};
    TestApi().isc_rollback_transaction(status, &transaction_);
    TestApi().isc_detach_database(status, &database_);
  }
  WorkingClient(const WorkingClient&) = delete;
  WorkingClient& operator=(const WorkingClient&) = delete;

  // The user names that isc_info_user_names gives on this attachment.
  std::vector<std::string> InfoUserNames() {
    const char items[] = {static_cast<char>(isc_info_user_names), static_cast<char>(isc_info_end)};
    std::string result(4096, '\0');
    fbclient::StatusVector status{};
    TestApi().isc_database_info(status, &database_, sizeof items, items, static_cast<short>(result.size()),
                                result.data());
    fbclient::RaiseOnError(TestApi(), status);
    std::vector<std::string> names;
    for (std::size_t at = 0;
         at + 4 <= result.size() && static_cast<unsigned char>(result[at]) == isc_info_user_names;) {
      const std::size_t length = static_cast<unsigned char>(result[at + 3]);
      names.push_back(result.substr(at + 4, length));
      at += 4 + length;
    }
    return names;
  }

 private:
  isc_db_handle database_ = 0;
  isc_tr_handle transaction_ = 0;
};

TEST(SuperClassicUsers, EveryOtherClientIsNamedAlsoUnderTheUpdatersOwnName) {
  const std::string password = fbtest::TestPassword();
  const fbtest::TestDatabase database(kSuperClassicPrefix);
  const auto users = [&] {
    std::vector<AttachedUser> list;
    GetAttachedUsers(platform::DefaultEnv(), kClientLibrary, database.DatabaseString(), "SYSDBA", password,
                     "", list);
    return list;
  };
  EXPECT_EQ(users(), std::vector<AttachedUser>{});

  fbtest::TestUser clerk(database.DatabaseString(), "VELMORA_CLERK");
  WorkingClient sysdbaClient(database.DatabaseString(), "SYSDBA", password);
  WorkingClient clerkClient(database.DatabaseString(), clerk.Name(), clerk.Password());
  // The server really runs SuperClassic: the information item lists the
  // asking attachment alone there, so a users check that read it saw
  // nobody.
  EXPECT_EQ(sysdbaClient.InfoUserNames(), std::vector<std::string>{"SYSDBA"});

  // Each with the loopback address "localhost" reached: IPv6 where the
  // hosts file gives localhost ::1 as well.
  const std::vector<AttachedUser> listed = users();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].userName, "SYSDBA");
  EXPECT_EQ(listed[1].userName, clerk.Name());
  for (const AttachedUser& user : listed) {
    EXPECT_TRUE(user.address == "127.0.0.1" || user.address == "::1")
        << user.userName << ": " << user.address;
  }
}

// The mode of a server that cannot report it (Firebird 3 has no
// RDB$CONFIG) comes from the configuration in the server's folder.
TEST(SuperClassicUsers, TheModeIsReadFromTheServersConfigurationWhereItCannotReportIt) {
  const fbtest::TestDatabase database(kSuperClassicPrefix);
  platform::Env& env = platform::DefaultEnv();
  const auto reported = GetReportedServerMode(env, kClientLibrary, database.DatabaseString(), "SYSDBA",
                                              fbtest::TestPassword());
  EXPECT_FALSE(reported.has_value()) << reported->value;
  TFBServParams server;
  server.RootPath = SUPERCLASSIC_FOLDER;
  const ServerModeFinding found = FindServerMode(env, server, reported);
  EXPECT_EQ(found.mode, "SuperClassic");
  EXPECT_EQ(found.source, "from ServerMode in " SUPERCLASSIC_FOLDER "firebird.conf");
}

}  // namespace
}  // namespace updater
