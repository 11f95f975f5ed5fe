// Stop and start of the Firebird service on the simulated Windows machine:
// the polling, the pause and every failure path, without real waiting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/sim/SimMachine.h"
#include "server/uFbService.h"

namespace updater {
namespace {

using platform::kServiceRunning;
using platform::kServiceStopped;
using platform::kServiceStopPending;
using platform::ServiceStatus;

constexpr const char* kCannotStop =
    "Невозможно остановить службу FireBird-сервера. Попробуйте перезагрузить компьютер и снова "
    "запустить приложение.";
constexpr const char* kCannotStart =
    "Невозможно запустить службу FireBird-сервера. Попробуйте перезагрузить компьютер и снова "
    "запустить приложение.";

// Holds the parameters a successful detection of the own super server would give, and a machine
// whose services, processes and clock are simulated. Sleeps are recorded instead of waited for, so
// the tests can check the exact times. A test first defines services and processes, then calls
// StopError or StartError, then looks at what was recorded.
class FbServiceSimTest : public ::testing::Test {
 protected:
  FbServiceSimTest() {
    params_.ServerKind = "SUPER";
    params_.ExeName = "FBSRVVLMR.EXE";
    params_.ServiceName = kOwnServiceName;
    // The messages are collected in order, which lets a test prove that a message was shown once
    // or not at all. The lambda keeps a pointer to the fixture, so it must not be used after the
    // test ends.
    show_ = [this](const std::string& text) { shown_.push_back(text); };
  }

  // Returns the error text, or "(no error)" when the stop went through, so one comparison covers
  // both outcomes. The machine is kept between calls, and a second call in the same test sees the
  // recorded sleeps and privilege changes of the first.
  std::string StopError() {
    try {
      StopFirebirdService(machine_.env(), params_, true, show_);
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return "(no error)";
  }

  std::string StartError() {
    try {
      StartFirebirdService(machine_.env(), params_, true, show_);
    } catch (const GeneralError& error) {
      return error.Message();
    }
    return "(no error)";
  }

  platform::sim::SimMachine machine_;
  TFBServParams params_;
  std::vector<std::string> shown_;
  ShowPlainMessage show_;
};

TEST_F(FbServiceSimTest, StopWaitsForTheServiceEndsLeftoverProcessesAndPauses) {
  machine_.services().DefineService(kOwnServiceName, kServiceRunning);
  // The answers are used up one by one. The control call takes the first without a sleep, the
  // first query takes the second and waits its 3000 ms, and the next query finds the service
  // stopped. Hence one wait of 3000 and not two.
  machine_.services().ScriptStop(
      kOwnServiceName,
      {{kServiceStopPending, 1, 3000}, {kServiceStopPending, 2, 3000}, {kServiceStopped, 0, 0}});
  // The process has a full path and lower-case letters, while ExeName is plain and in upper case,
  // so the match has to go by file name and ignore case.
  machine_.processes().AddProcess(40, "C:\\FB\\bin\\fbsrvvlmr.exe");
  machine_.processes().AddProcess(41, "explorer.exe");

  EXPECT_EQ(StopError(), "(no error)");
  EXPECT_EQ(machine_.services().StateOf(kOwnServiceName), kServiceStopped);
  EXPECT_EQ(machine_.processes().Terminated(), std::vector<std::uint32_t>{40});
  // The privilege is raised before the processes are ended and dropped afterwards; a missing false
  // would mean that it stays raised.
  EXPECT_EQ(machine_.processes().PrivilegeAdjustments(), (std::vector<bool>{true, false}));
  const auto& sleeps = machine_.clock().Sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), 15000u);
  // The control answers with the first record, the first query with the second.
  EXPECT_EQ(machine_.clock().TotalSleptMs(), 3000u + 15000u);
  EXPECT_EQ(shown_, std::vector<std::string>{"Служба FireBird остановлена."});
}

TEST_F(FbServiceSimTest, StopOfAStoppedServiceStillEndsProcessesAndPauses) {
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  EXPECT_EQ(StopError(), "(no error)");
  // One sleep in the list means there was no polling: the pause is made even though nothing had to
  // be waited for.
  EXPECT_EQ(machine_.clock().Sleeps(), std::vector<std::uint32_t>{15000});
}

TEST_F(FbServiceSimTest, StopFailures) {
  // A service that is not there, or none detected at all.
  EXPECT_EQ(StopError(), kCannotStop);
  // An empty service name has to end in the same message as an unknown service, since detection
  // can finish without naming one.
  params_.ServiceName.clear();
  EXPECT_EQ(StopError(), kCannotStop);
  params_.ServiceName = kOwnServiceName;

  // A leftover process that cannot be ended; the privilege is dropped all the same.
  machine_.services().DefineService(kOwnServiceName, kServiceRunning);
  machine_.processes().AddProcess(50, "FBSRVVLMR.EXE", false);
  EXPECT_EQ(StopError(),
            "Не удалось остановить процесс(ы):FBSRVVLMR.EXE классического FB сервера. "
            "\rВыполните остановку вручную и повторите попытку.");
  // The list covers all three calls of this test, so its single pair also shows that the first two
  // failed before they touched the privilege.
  EXPECT_EQ(machine_.processes().PrivilegeAdjustments(), (std::vector<bool>{true, false}));
  // The pause and the message belong to a successful stop; a failure must leave before either.
  EXPECT_TRUE(machine_.clock().Sleeps().empty());
  EXPECT_TRUE(shown_.empty());
}

TEST_F(FbServiceSimTest, StopFailsWhenTheServiceIsNotStoppedAfterwards) {
  machine_.services().DefineService(kOwnServiceName, kServiceRunning);
  // Reported stopped to the stop request, running again when asked later.
  machine_.services().ScriptStop(
      kOwnServiceName, {{kServiceStopped, 0, 0}, {kServiceStopped, 0, 0}, {kServiceRunning, 0, 0}});
  EXPECT_EQ(StopError(), "Служба FireBird-сервера не остановлена!");
  EXPECT_TRUE(machine_.clock().Sleeps().empty());
}

TEST_F(FbServiceSimTest, StopGivesUpOnAServiceThatHangsInStopPending) {
  machine_.services().DefineService(kOwnServiceName, kServiceRunning);
  // The progress counter stays at 7 and no later answer follows. The wait has to give up by itself
  // when nothing advances, otherwise this test would not end.
  machine_.services().ScriptStop(kOwnServiceName, {{kServiceStopPending, 7, 1000}});
  EXPECT_EQ(StopError(), kCannotStop);
}

// Starting goes through a complete stop first, which is where the 15000 ms come from. The message
// of that inner stop is held back, so the user sees one message for one action.
TEST_F(FbServiceSimTest, StartStopsARunningServiceFirstAndShowsOnlyTheStart) {
  machine_.services().DefineService(kOwnServiceName, kServiceRunning);
  EXPECT_EQ(StartError(), "(no error)");
  EXPECT_EQ(machine_.services().StateOf(kOwnServiceName), kServiceRunning);
  EXPECT_EQ(machine_.clock().Sleeps(), std::vector<std::uint32_t>{15000});
  EXPECT_EQ(shown_, std::vector<std::string>{"Служба FireBird запущена."});
}

TEST_F(FbServiceSimTest, StartPollsUntilRunning) {
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  machine_.services().ScriptStart(kOwnServiceName, {{platform::kServiceStartPending, 1, 700},
                                                    {platform::kServiceStartPending, 2, 700},
                                                    {kServiceRunning, 0, 0}});
  EXPECT_EQ(StartError(), "(no error)");
  // The 15000 ms are the pause of the preceding stop, made even for a stopped service. Each of the
  // two pending answers then adds its 700 ms, 16400 in all; unlike the stop, the start request
  // itself takes no answer from the script.
  EXPECT_EQ(machine_.clock().TotalSleptMs(), 15000u + 700u + 700u);
}

// The error of the inner stop must not leave the start, because a running server is worth more
// here than a complete cleanup.
TEST_F(FbServiceSimTest, StartGoesOnWhenItsStopFails) {
  // The stop finds a process it cannot end; the start is tried all the same.
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  machine_.processes().AddProcess(60, "fbsrvvlmr.exe", false);
  EXPECT_EQ(StartError(), "(no error)");
  EXPECT_EQ(machine_.services().StateOf(kOwnServiceName), kServiceRunning);
}

TEST_F(FbServiceSimTest, StartFailures) {
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  // Makes the first StartService call fail, so the error arises at the request and not while
  // waiting.
  machine_.faults().FailNth("StartService", 1);
  EXPECT_EQ(StartError(), kCannotStart);

  // The rule has to go before the second half, which needs a start request that succeeds. Defining
  // the service again puts it back into a known state.
  machine_.faults().ClearRules();
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  // Running when the start is confirmed, gone when asked afterwards.
  machine_.services().ScriptStart(kOwnServiceName, {{kServiceRunning, 0, 0}, {kServiceStopped, 0, 0}});
  EXPECT_EQ(StartError(), "Служба FireBird-сервера не запущена!");
  // Covers both failures above: neither the refused request nor the service that stopped again may
  // report a successful start.
  EXPECT_TRUE(shown_.empty());
}

TEST_F(FbServiceSimTest, StartSucceedsWhenEitherKnownServiceRuns) {
  params_.ServiceName = kGuardianServiceName;
  params_.ExeName = "FBSERVER.EXE";
  // The own service is not defined on this machine. The final check asks about both known names,
  // and the absent one must not turn the running guardian into a failure.
  machine_.services().DefineService(kGuardianServiceName, kServiceStopped);
  EXPECT_EQ(StartError(), "(no error)");
  EXPECT_EQ(machine_.services().StateOf(kGuardianServiceName), kServiceRunning);
}

TEST_F(FbServiceSimTest, StartIsConfirmedByTheOtherKnownServiceRunning) {
  // The own service is started but reports stopped when confirmed; the
  // guardian runs, and either name running confirms the start.
  machine_.services().DefineService(kOwnServiceName, kServiceStopped);
  machine_.services().ScriptStart(kOwnServiceName, {{kServiceRunning, 0, 0}, {kServiceStopped, 0, 0}});
  // Without this line the same script gives the "not started" error, as the second half of
  // StartFailures shows.
  machine_.services().DefineService(kGuardianServiceName, kServiceRunning);
  EXPECT_EQ(StartError(), "(no error)");
  EXPECT_EQ(shown_, std::vector<std::string>{"Служба FireBird запущена."});
}

TEST_F(FbServiceSimTest, DetectionFollowsWhichKeysCanBeOpened) {
  auto& registry = machine_.registry();
  const std::string own = "SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer";
  const std::string installer =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 для ПО ГК \"Норвик\"";
  registry.SetText(own, "ImagePath", "C:\\FB\\bin\\fbsrvvlmr.exe");
  // The key exists and names a known executable, but it cannot be opened. What counts for the
  // detection is opening a key, so a good ImagePath behind a refused key does not help.
  registry.RefuseReading(own);
  registry.AddKey(installer);
  registry.RefuseReading(installer);
  TFBServParams params;
  try {
    DetectFirebirdServer(machine_.env(), params, WindowsServerNames());
    FAIL() << "an unreadable installer key passed";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(),
              "Сервис FireBird поврежден или не адаптирован для ПО ГК \"Норвик\". Обновление "
              "прервано.");
  }
  // Checked after the exception, so it shows that keys opened on the way are closed on the error
  // path as well.
  EXPECT_EQ(registry.OpenKeyCount(), 0);
}

}  // namespace
}  // namespace updater
