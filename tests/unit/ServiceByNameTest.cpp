/*
 * Checks starting, stopping and querying a service by name against a simulated service manager. A
 * test defines the service, may script the status records it reports after a request, and may make
 * chosen manager calls fail. The request then opens the manager and the service, sends its control
 * and polls the status, sleeping on the simulated clock by each record's wait hint. The tests
 * compare the result, the sleeps and the handle events, so both the waiting rules and the closing
 * of handles are covered. Scripts and faults have to be set before the request is made.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/FaultSweep.h"
#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

using platform::ServiceStatus;
using platform::sim::SimMachine;

constexpr char kService[] = "FirebirdServerVelmora";

enum class Operation { kStart, kStop };

// One row of the table below, filled by position, so a new field or a changed order affects each
// row. The script and the two failure settings can be combined freely.
struct ServiceCase {
  // Also used as the suffix of the generated test's name, so it may hold only letters, digits and
  // underscores and has to be unique in the table.
  std::string name;
  Operation operation;
  platform::ServiceState initial;
  // The records the accepted request begins; empty: the default.
  std::vector<ServiceStatus> script;
  // A status query to fail (1 = the first after the request), 0: none.
  int failQuery = 0;
  // Makes the start or stop call itself fail, as opposed to a status query that follows it.
  bool failControl = false;
  bool expected;
  // The exact sleeps in milliseconds and in order; empty means that the request returned without
  // sleeping.
  std::vector<std::uint32_t> sleeps;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the raw bytes of the structure.
void PrintTo(const ServiceCase& c, std::ostream* out) { *out << c.name; }

class ServiceRequest : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceRequest, WaitsByTheHintsAndClosesBothHandles) {
  const ServiceCase& c = GetParam();
  SimMachine machine;
  machine.services().DefineService(kService, c.initial);
  // With no script set, the machine keeps its default behaviour for an accepted request.
  if (!c.script.empty()) {
    if (c.operation == Operation::kStart) machine.services().ScriptStart(kService, c.script);
    if (c.operation == Operation::kStop) machine.services().ScriptStop(kService, c.script);
  }
  if (c.failQuery > 0) machine.faults().FailNth("QueryStatus", c.failQuery);
  if (c.failControl) {
    machine.faults().FailEvery(c.operation == Operation::kStart ? "StartService" : "StopService");
  }

  const bool result = c.operation == Operation::kStart ? StartServiceByName(machine.env(), "", kService)
                                                       : StopServiceByName(machine.env(), "", kService);

  EXPECT_EQ(result, c.expected);
  // Compares the whole sequence, not its sum, so a hint taken from the wrong record shows up even
  // where the total would agree.
  EXPECT_EQ(machine.clock().Sleeps(), c.sleeps);
  const std::vector<std::string> events = machine.services().HandleEvents();
  // Two opens and two closes. The check is fatal because the next lines index the third and fourth
  // events.
  ASSERT_EQ(events.size(), 4u);
  // The service handle is closed before the manager it was opened from, on success and failure
  // alike.
  EXPECT_EQ(events[2], std::string("close service ") + kService);
  EXPECT_EQ(events[3], "close manager");
  EXPECT_EQ(machine.services().OpenHandleCount(), 0);
}

constexpr auto kStopped = platform::kServiceStopped;
constexpr auto kStartPending = platform::kServiceStartPending;
constexpr auto kStopPending = platform::kServiceStopPending;
constexpr auto kRunning = platform::kServiceRunning;

// A start takes its first record from the first status query, but a stop gets its first record
// back from the control call. So start hints of 1000 and 2000 give both sleeps, while stop hints
// of 1000 and 3000 give only the 3000. A check point that stays equal keeps the wait going: three
// records at 3 give three sleeps of 500. One that falls ends it with false: from 2 to 1 there is a
// single sleep of 100, although the next record would say running.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceRequest,
    ::testing::Values(
        ServiceCase{"StartWaitsTheHintsUntilRunning",
                    Operation::kStart,
                    kStopped,
                    {{kStartPending, 0, 1000}, {kStartPending, 1, 2000}, {kRunning, 0, 0}},
                    0,
                    false,
                    true,
                    {1000, 2000}},
        ServiceCase{"StartRunningAtOnceDoesNotSleep",
                    Operation::kStart,
                    kStopped,
                    {{kRunning, 0, 0}},
                    0,
                    false,
                    true,
                    {}},
        ServiceCase{
            "EqualCheckPointKeepsWaiting",
            Operation::kStart,
            kStopped,
            {{kStartPending, 3, 500}, {kStartPending, 3, 500}, {kStartPending, 3, 500}, {kRunning, 0, 0}},
            0,
            false,
            true,
            {500, 500, 500}},
        ServiceCase{"FallingCheckPointLeaves",
                    Operation::kStart,
                    kStopped,
                    {{kStartPending, 2, 100}, {kStartPending, 1, 100}, {kRunning, 0, 0}},
                    0,
                    false,
                    false,
                    {100}},
        ServiceCase{"WaitHintZeroPollsOn",
                    Operation::kStart,
                    kStopped,
                    {{kStartPending, 0, 0}, {kStartPending, 1, 0}, {kRunning, 0, 0}},
                    0,
                    false,
                    true,
                    {0, 0}},
        ServiceCase{"FailedQueryDuringWaitLeaves",
                    Operation::kStart,
                    kStopped,
                    {{kStartPending, 0, 100}, {kStartPending, 1, 100}, {kRunning, 0, 0}},
                    2,
                    false,
                    false,
                    {100}},
        ServiceCase{"FailedQueryRightAfterStartSkipsWait",
                    Operation::kStart,
                    kStopped,
                    {{kRunning, 0, 0}},
                    1,
                    false,
                    false,
                    {}},
        ServiceCase{"StartOfRunningServiceIsRefused", Operation::kStart, kRunning, {}, 0, false, false, {}},
        ServiceCase{"StartRequestFailing", Operation::kStart, kStopped, {}, 0, true, false, {}},
        ServiceCase{"StopWaitsUntilStopped",
                    Operation::kStop,
                    kRunning,
                    {{kStopPending, 0, 1000}, {kStopPending, 1, 3000}, {kStopped, 0, 0}},
                    0,
                    false,
                    true,
                    {3000}},
        ServiceCase{"StopReportedStoppedAtOnce",
                    Operation::kStop,
                    kRunning,
                    {{kStopped, 0, 0}},
                    0,
                    false,
                    true,
                    {}},
        ServiceCase{"StopOfStoppedServiceIsTrue", Operation::kStop, kStopped, {}, 0, false, true, {}},
        ServiceCase{"StopControlFailingReportsNothing", Operation::kStop, kRunning, {}, 0, true, false, {}},
        ServiceCase{"StopWithFailedQueryAfterControl",
                    Operation::kStop,
                    kRunning,
                    {{kStopPending, 0, 1000}, {kStopped, 0, 0}},
                    1,
                    false,
                    false,
                    {}},
        ServiceCase{"StopFallingCheckPointLeaves",
                    Operation::kStop,
                    kRunning,
                    {{kStopPending, 0, 10}, {kStopPending, 4, 10}, {kStopPending, 2, 10}, {kStopped, 0, 0}},
                    0,
                    false,
                    false,
                    {10}}),
    [](const auto& info) { return info.param.name; });

// Requests that never reach the service: the manager or the service cannot
// be opened. Whatever was opened is closed.
TEST(ServiceRequestUnopened, MissingServiceOrManagerGivesFalse) {
  for (const bool managerFails : {false, true}) {
    SCOPED_TRACE(managerFails ? "manager cannot be opened" : "service does not exist");
    SimMachine machine;
    // Another service exists, so in the first round the manager opens normally and only the lookup
    // of the name fails.
    machine.services().DefineService("Other", platform::kServiceRunning);
    if (managerFails) {
      // The service is defined in this round, so the failure can come only from opening the
      // manager.
      machine.services().DefineService(kService, platform::kServiceStopped);
      machine.faults().FailEvery("OpenManager");
    }
    EXPECT_FALSE(StartServiceByName(machine.env(), "", kService));
    EXPECT_FALSE(StopServiceByName(machine.env(), "", kService));
    // A query has no separate result for failure; it answers stopped, which a caller cannot tell
    // from a service that really is stopped.
    EXPECT_EQ(QueryServiceState(machine.env(), "", kService), platform::kServiceStopped);
    EXPECT_EQ(machine.services().OpenHandleCount(), 0);
    const auto& events = machine.services().HandleEvents();
    if (managerFails) {
      EXPECT_TRUE(events.empty());
    } else {
      // Three requests, each opening and closing the manager. A service that failed to open adds
      // no event of its own.
      EXPECT_EQ(events, std::vector<std::string>({"open manager", "close manager", "open manager",
                                                  "close manager", "open manager", "close manager"}));
    }
  }
}

// The service exists on the local machine, so ignoring the machine name would start it. The
// unchanged state shows that the request did not fall back to the local manager.
TEST(ServiceRequestUnopened, ServiceOnAnotherMachineIsNotReached) {
  SimMachine machine;
  machine.services().DefineService(kService, platform::kServiceStopped);
  EXPECT_FALSE(StartServiceByName(machine.env(), "\\\\SERVER", kService));
  EXPECT_EQ(machine.services().StateOf(kService), platform::kServiceStopped);
}

// A hung service: the check point never rises again. The wait gives up
// once the check point has stood still for a minute of sleeping.
TEST(ServiceStall, PendingForeverGivesUpAfterAMinute) {
  struct Stall {
    const char* name;
    Operation operation;
    // The only record in the script, so the service goes on reporting the same pending state and
    // check point however often it is asked.
    ServiceStatus record;
  };
  for (const Stall& stall : {Stall{"start, hint 1 s", Operation::kStart, {kStartPending, 5, 1000}},
                             Stall{"start, hint 7 s", Operation::kStart, {kStartPending, 5, 7000}},
                             Stall{"start, hint 0", Operation::kStart, {kStartPending, 5, 0}},
                             Stall{"stop, hint 2 s", Operation::kStop, {kStopPending, 0, 2000}}}) {
    SCOPED_TRACE(stall.name);
    SimMachine machine;
    const bool start = stall.operation == Operation::kStart;
    machine.services().DefineService(kService, start ? kStopped : kRunning);
    if (start) machine.services().ScriptStart(kService, {stall.record});
    if (!start) machine.services().ScriptStop(kService, {stall.record});

    // Time is read from the simulated clock, which the sleeps move forward, so no real minute
    // passes.
    const std::uint64_t startMs = machine.clock().MonotonicMs();
    const bool result = start ? StartServiceByName(machine.env(), "", kService)
                              : StopServiceByName(machine.env(), "", kService);

    EXPECT_FALSE(result);
    // A wait hint of 0 still moves the simulated time on by 1 ms a sleep.
    const std::uint64_t step = std::max<std::uint32_t>(stall.record.waitHint, 1);
    const std::uint64_t elapsed = machine.clock().MonotonicMs() - startMs;
    // The wait gives up at the first sleep that brings it to the limit, so it overshoots by less
    // than one hint. With 7000 ms, eight sleeps make 56000, still under a minute, and the ninth
    // makes 63000, which lies below 67000. With a hint of 0 the step is 1 and the range leaves
    // only the limit itself.
    EXPECT_GE(elapsed, kServiceStallLimitMs);
    EXPECT_LT(elapsed, kServiceStallLimitMs + step);
    EXPECT_EQ(machine.services().OpenHandleCount(), 0);
  }
}

// The limit applies to standing still and not to the whole wait: the check point rises from 0 to
// 99, one step per record, so the service may take five minutes to start.
TEST(ServiceStall, RisingCheckPointIsWaitedForBeyondAMinute) {
  SimMachine machine;
  machine.services().DefineService(kService, kStopped);
  std::vector<ServiceStatus> slowStart;
  for (std::uint32_t checkPoint = 0; checkPoint < 100; ++checkPoint) {
    slowStart.push_back({kStartPending, checkPoint, 3000});
  }
  slowStart.push_back({kRunning, 0, 0});
  machine.services().ScriptStart(kService, slowStart);

  EXPECT_TRUE(StartServiceByName(machine.env(), "", kService));
  // One sleep of 3000 ms for each of the 100 pending records, 300000 ms together, and none for the
  // running record.
  EXPECT_EQ(machine.clock().TotalSleptMs(), 100u * 3000u);
}

TEST(ServiceStall, ProgressAfterAPauseRestartsTheMinute) {
  SimMachine machine;
  machine.services().DefineService(kService, kStopped);
  // 50 s without progress, one step, 50 s more, then running: never a
  // whole minute standing still.
  std::vector<ServiceStatus> records(51, ServiceStatus{kStartPending, 1, 1000});
  // Both stretches together are 101 pending records of 1000 ms, well over a minute. The request
  // succeeds only if the rise from 1 to 2 starts the count again.
  records.insert(records.end(), 50, ServiceStatus{kStartPending, 2, 1000});
  records.push_back({kRunning, 0, 0});
  machine.services().ScriptStart(kService, records);

  EXPECT_TRUE(StartServiceByName(machine.env(), "", kService));
}

TEST(QueryServiceState, ReportsTheStateOrStoppedOnAnyFailure) {
  struct Case {
    const char* name;
    bool defined;
    platform::ServiceState state;
    // The manager call made to fail throughout the case, or null for none.
    const char* failingCall;
    std::uint32_t expected;
  };
  // In the failing rows the service is defined as running, so an answer of stopped can come only
  // from the failure and not from the real state.
  for (const Case& c : {Case{"running", true, kRunning, nullptr, kRunning},
                        Case{"start pending", true, kStartPending, nullptr, kStartPending},
                        Case{"stopped", true, kStopped, nullptr, kStopped},
                        Case{"missing service", false, kRunning, nullptr, kStopped},
                        Case{"manager fails", true, kRunning, "OpenManager", kStopped},
                        Case{"open fails", true, kRunning, "OpenService", kStopped},
                        Case{"query fails", true, kRunning, "QueryStatus", kStopped}}) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    if (c.defined) machine.services().DefineService(kService, c.state);
    if (c.failingCall != nullptr) machine.faults().FailEvery(c.failingCall);
    EXPECT_EQ(QueryServiceState(machine.env(), "", kService), c.expected);
    EXPECT_EQ(machine.services().OpenHandleCount(), 0);
  }
}

TEST(ServiceRequestAccess, EachOperationAsksOnlyForWhatItNeeds) {
  // The documented masks: query status with start (0x14), query status with
  // stop (0x24), query status alone (4).
  SimMachine machine;
  // No script is set, so the default records take the service to running and back to stopped, and
  // the queries in between confirm it.
  machine.services().DefineService(kService, kStopped);
  EXPECT_TRUE(StartServiceByName(machine.env(), "", kService));
  EXPECT_EQ(QueryServiceState(machine.env(), "", kService), kRunning);
  EXPECT_TRUE(StopServiceByName(machine.env(), "", kService));
  EXPECT_EQ(QueryServiceState(machine.env(), "", kService), kStopped);
  // Masks are listed in the order the service was opened: start, query, stop, query. A request
  // that asked for wider access would show here even though it succeeded.
  EXPECT_EQ(machine.services().AccessRequested(), (std::vector<std::uint32_t>{0x14, 4, 0x24, 4}));
}

}  // namespace
}  // namespace updater

namespace updater {
namespace {

// Whichever manager call fails, the request reports failure and leaves no
// handle open.
TEST(ServiceRequestFaults, EveryFailingCallGivesFalseAndClosesEverything) {
  for (const Operation operation : {Operation::kStart, Operation::kStop}) {
    const bool start = operation == Operation::kStart;
    SCOPED_TRACE(start ? "start" : "stop");
    // Builds a fresh machine for each run, because a run uses up the script and changes the state
    // of the service.
    const auto makeMachine = [&] {
      auto machine = std::make_unique<SimMachine>();
      machine->services().DefineService(kService, start ? kStopped : kRunning);
      const auto pending = start ? kStartPending : kStopPending;
      // Three pending records put several status queries into the wait, so that a failure is tried
      // at its beginning, middle and end.
      const std::vector<ServiceStatus> script = {
          {pending, 0, 100}, {pending, 1, 100}, {pending, 2, 100}, {start ? kRunning : kStopped, 0, 0}};
      if (start) machine->services().ScriptStart(kService, script);
      if (!start) machine->services().ScriptStop(kService, script);
      return machine;
    };
    const auto faults = platform::sim::RunFailingEachCall(
        makeMachine, [&](SimMachine& machine, const platform::sim::InjectedFault& fault) {
          SCOPED_TRACE(fault.kind + " " + std::to_string(fault.occurrence));
          const bool result = start ? StartServiceByName(machine.env(), "", kService)
                                    : StopServiceByName(machine.env(), "", kService);
          // Occurrence 0 marks the run with no fault injected, the only one expected to succeed.
          EXPECT_EQ(result, fault.occurrence == 0);
          EXPECT_EQ(machine.services().OpenHandleCount(), 0);
        });
    // Guards against a sweep that skips calls. A start makes 7: open manager, open service, start,
    // and four queries for the four records. A stop makes 6, because its control call already
    // returns the first record and leaves three queries.
    EXPECT_EQ(faults.size(), start ? 7u : 6u);
  }
}

}  // namespace
}  // namespace updater
