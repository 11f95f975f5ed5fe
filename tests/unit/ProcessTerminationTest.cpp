/*
 * Checks ending processes by executable name and switching the debug privilege, both on a
 * simulated process table. Ending by name gives 1 when every match was ended, 0 when some match
 * survived or the list could not be read, and -1 when nothing matched. The tests compare that
 * result with the processes that were really ended, since a 0 can still mean that some of them are
 * gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

using platform::sim::SimMachine;

// One row of the simulated process table. The executable may be a bare name or a path, and a row
// with terminable set to false refuses to be ended.
struct Listed {
  std::uint32_t processId;
  std::string executable;
  bool terminable = true;
};

// The last field lists the ids that must have been ended, in that order; it can be non-empty even
// when the expected result is 0.
struct TerminateCase {
  const char* name;
  std::vector<Listed> table;
  std::string wanted;
  int expected;
  std::vector<std::uint32_t> terminated;
};

// The wanted text is compared with the whole entry and with the part after its last backslash or
// colon, so "C:fbserver.exe" matches "fbserver.exe" but "C:\fbserver.exe\other.exe" does not. Case
// is ignored for Latin letters only: the Cyrillic name matches when just its extension differs in
// case. A match that refuses does not stop the loop: 30 survives, 31 is still ended, and the
// result is 0.
TEST(TerminateProcessesByName, MatchesTheFileNamePartOrTheWholeText) {
  const std::vector<TerminateCase> cases = {
      {"bare name, other case", {{10, "fb_inet_server.exe"}}, "FB_INET_SERVER.EXE", 1, {10}},
      {"path in the table",
       {{11, "C:\\Program Files\\Firebird\\bin\\fbserver.exe"}},
       "FBSERVER.EXE",
       1,
       {11}},
      {"drive-relative text", {{12, "C:fbserver.exe"}}, "fbserver.exe", 1, {12}},
      {"whole path given", {{13, "C:\\FB\\bin\\fbserver.exe"}}, "c:\\fb\\BIN\\FBSERVER.EXE", 1, {13}},
      {"no such process", {{14, "explorer.exe"}}, "FBSERVER.EXE", -1, {}},
      {"empty table", {}, "FBSERVER.EXE", -1, {}},
      {"name without extension differs", {{15, "fbserver.exe"}}, "FBSERVER", -1, {}},
      {"folder name is no match", {{16, "C:\\fbserver.exe\\other.exe"}}, "FBSERVER.EXE", -1, {}},
      {"only Latin letters are upper-cased", {{17, "сервер.exe"}}, "СЕРВЕР.EXE", -1, {}},
      {"Cyrillic in the same case matches", {{18, "сервер.exe"}}, "сервер.EXE", 1, {18}},
      {"every match in snapshot order",
       {{20, "fbserver.exe"}, {21, "explorer.exe"}, {22, "D:\\FB\\FBServer.exe"}},
       "fbserver.exe",
       1,
       {20, 22}},
      {"one match cannot be terminated",
       {{30, "fb_inet_server.exe", false}, {31, "fb_inet_server.exe"}},
       "FB_INET_SERVER.EXE",
       0,
       {31}},
      {"the only match cannot be terminated", {{32, "fbguard.exe", false}}, "FBGUARD.EXE", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    // The order of adding is the order of the snapshot, which the expected list of ended ids
    // relies on.
    for (const auto& p : c.table) machine.processes().AddProcess(p.processId, p.executable, p.terminable);
    EXPECT_EQ(TerminateProcessesByName(machine.env(), c.wanted), c.expected);
    EXPECT_EQ(machine.processes().Terminated(), c.terminated);
  }
}

TEST(TerminateProcessesByName, FailedTerminationCallCountsAsFailure) {
  SimMachine machine;
  machine.processes().AddProcess(40, "fbserver.exe");
  machine.processes().AddProcess(41, "fbserver.exe");
  // Only the first call fails, and that is the one for process 40. Process 41 is ended all the
  // same, yet the result stays 0.
  machine.faults().FailNth("Terminate", 1);
  EXPECT_EQ(TerminateProcessesByName(machine.env(), "FBSERVER.EXE"), 0);
  EXPECT_TRUE(machine.processes().IsRunning(40));
  EXPECT_FALSE(machine.processes().IsRunning(41));
}

// Callers take -1 for "nothing left to stop"; a list that cannot be read
// must not pass for that.
TEST(TerminateProcessesByName, UnreadableProcessListIsAFailure) {
  SimMachine machine;
  machine.processes().AddProcess(50, "fbserver.exe");
  machine.faults().FailEvery("Snapshot");
  EXPECT_EQ(TerminateProcessesByName(machine.env(), "FBSERVER.EXE"), 0);
  EXPECT_TRUE(machine.processes().IsRunning(50));
}

// The result is whether the adjustment was granted, not the state asked for, so a granted request
// to disable also gives true. Exactly one adjustment must reach the platform, even when it is
// refused.
TEST(SetDebugPrivilege, PassesTheRequestAndReportsTheAdjustment) {
  for (const bool enable : {true, false}) {
    for (const bool granted : {true, false}) {
      SCOPED_TRACE(std::string(enable ? "enable" : "disable") + (granted ? ", granted" : ", lacking"));
      SimMachine machine;
      machine.processes().SetDebugPrivilegeResult(granted);
      EXPECT_EQ(SetDebugPrivilege(machine.env(), enable), granted);
      EXPECT_EQ(machine.processes().PrivilegeAdjustments(), std::vector<bool>{enable});
    }
  }
}

// Here the platform call itself fails instead of answering that the privilege is lacking; the
// caller sees false in both cases.
TEST(SetDebugPrivilege, TokenFailureGivesFalse) {
  SimMachine machine;
  machine.faults().FailEvery("AdjustDebugPrivilege");
  EXPECT_FALSE(SetDebugPrivilege(machine.env(), true));
  EXPECT_FALSE(machine.processes().DebugPrivilegeEnabled());
}

}  // namespace
}  // namespace updater
