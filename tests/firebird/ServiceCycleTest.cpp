// The updater's stop and start of the Firebird service acting on the real
// server, as the setup script registered it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "server/uFbService.h"
#include "server/uIBEScript.h"
#include "sys/uQpxRout.h"
#include "tests/firebird/FirebirdTestServer.h"

namespace updater {
namespace {

using fbtest::kClientLibrary;
using fbtest::kServerPort;

// Stops and starts the real Firebird service and checks the effect from outside: its port, its
// service state, its processes and access to the database file. Each test first detects the
// server, and the parameters found then drive the stop and start calls.
class ServiceCycleTest : public ::testing::Test {
 protected:
  ServiceCycleTest() : env_(platform::DefaultEnv()), password_(fbtest::TestPassword()) {}

  // Every test leaves the server running.
  ~ServiceCycleTest() override {
    if (QueryServiceState(env_, "", kOwnServiceName) != platform::kServiceRunning) {
      StartServiceByName(env_, "", kOwnServiceName);
    }
    // The destructor's body runs before the members are destroyed, so the server is awaited before
    // database_ goes.
    EXPECT_TRUE(fbtest::WaitForPort(kServerPort, true, 20000)) << "the server did not come back";
  }

  // Attaches anew on each call, so it also serves as a probe: it throws when the server cannot be
  // reached.
  std::vector<AttachedUser> Users() {
    std::vector<AttachedUser> users;
    GetAttachedUsers(env_, kClientLibrary, database_.DatabaseString(), "SYSDBA", password_, "", users);
    return users;
  }

  platform::Env& env_;
  std::string password_;
  fbtest::TestDatabase database_;
};

TEST_F(ServiceCycleTest, DetectsTheRegisteredServer) {
  TFBServParams params;
  DetectFirebirdServer(env_, params);
  EXPECT_EQ(params.ServerKind, "SUPER");
  EXPECT_EQ(params.ExeName, "fbsrvvlmr");
  EXPECT_EQ(params.ServiceName, "NorvikFireXBirdServer");
  EXPECT_EQ(params.ConnectionPrefix, fbtest::kServerPrefix);
  EXPECT_EQ(params.RootPath, "/opt/QPX/Firebird/");
}

TEST_F(ServiceCycleTest, StopReleasesTheDatabaseAndStartBringsTheServerBack) {
  TFBServParams params;
  DetectFirebirdServer(env_, params);
  std::vector<std::string> shown;
  auto show = [&](const std::string& text) { shown.push_back(text); };
  // If the port were silent already, its silence after the stop would prove nothing.
  ASSERT_TRUE(servicetool::PortAnswers(kServerPort));
  {
    // Still attached when the stop is called, so the service has to go down with a client
    // connected.
    fbtest::RawAttachment holder(database_.DatabaseString(), "SYSDBA", password_);
    // The server holds the file open while it is attached.
    const platform::Handle held = env_.files.OpenExclusive(database_.Path());
    EXPECT_EQ(held, platform::kNoHandle);
    if (held != platform::kNoHandle) env_.files.CloseFile(held);

    StopFirebirdService(env_, params, true, show);
  }
  EXPECT_EQ(shown, std::vector<std::string>{"Служба FireBird остановлена."});
  EXPECT_FALSE(servicetool::PortAnswers(kServerPort));
  EXPECT_EQ(QueryServiceState(env_, "", kOwnServiceName), platform::kServiceStopped);
  EXPECT_EQ(TerminateProcessesByName(env_, params.ExeName), -1);  // no server process left
  // The exclusive open that was refused during the attachment must now succeed. The handle is
  // closed before the server is started again.
  const platform::Handle file = env_.files.OpenExclusive(database_.Path());
  EXPECT_NE(file, platform::kNoHandle);
  if (file != platform::kNoHandle) env_.files.CloseFile(file);
  // A try block rather than EXPECT_THROW, because the message is checked too.
  try {
    Users();
    ADD_FAILURE() << "attached to a stopped server";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message().rfind("Unable to complete network request to host \"localhost\"", 0), 0u)
        << error.Message();
  }

  // Cleared so that the comparison below sees the start's messages alone.
  shown.clear();
  StartFirebirdService(env_, params, true, show);
  EXPECT_EQ(shown, std::vector<std::string>{"Служба FireBird запущена."});
  EXPECT_EQ(QueryServiceState(env_, "", kOwnServiceName), platform::kServiceRunning);
  // Running means serving: the server answers at once.
  EXPECT_TRUE(servicetool::PortAnswers(kServerPort));
  EXPECT_TRUE(Users().empty());
}

TEST_F(ServiceCycleTest, StartOfARunningServerRestartsIt) {
  TFBServParams params;
  DetectFirebirdServer(env_, params);
  StartFirebirdService(env_, params, false);
  EXPECT_TRUE(Users().empty());
}

}  // namespace
}  // namespace updater
