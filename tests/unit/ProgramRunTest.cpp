/*
 * Runs RunProgramAndWait against a simulated machine and checks what was started, in which folder,
 * and what came back. A program is registered under an absolute path as a fake with an exit code
 * and an optional callback; the call under test then resolves the given path, starts the program
 * and waits, and the machine's list of starts shows the result. Where order matters, the pump and
 * the fake program write into one shared event list. The last test, outside Windows only, runs a
 * real shell script instead of a fake.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"
#include "tests/unit/RecordingPump.h"

namespace updater {
namespace {

using platform::sim::FakeProgram;
using platform::sim::SimMachine;

struct RunCase {
  const char* name;
  std::string program;        // relative to the current folder
  std::string currentFolder;  // relative to the machine's folder
  // No value and an empty string are separate inputs, and the table expects the same empty
  // parameters from both.
  std::optional<std::string> parameters;
  std::string expectedProgram;  // the absolute program path, relative to the machine's folder
  std::string expectedParameters;
  std::string expectedFolder;  // relative to the machine's folder
};

TEST(RunProgramAndWait, StartsTheProgramAndPassesItsExitCode) {
  const std::vector<RunCase> cases = {
      {"blanks, no parameters", "Tmp$/Client setup.exe", "", std::nullopt, "Tmp$/Client setup.exe", "",
       "Tmp$"},
      {"parameters follow without a blank", "Tmp$/setup.exe", "", std::string("-y"), "Tmp$/setup.exe", "-y",
       "Tmp$"},
      {"parameters bring their blank", "Tmp$/setup.exe", "", std::string(" -y -o\"C:\\A B\""),
       "Tmp$/setup.exe", " -y -o\"C:\\A B\"", "Tmp$"},
      {"relative to the current folder", "setup.exe", "Tmp$", std::nullopt, "Tmp$/setup.exe", "", "Tmp$"},
      {"dots are resolved", "Tmp$/../Программа/setup.exe", "", std::string(), "Программа/setup.exe", "",
       "Программа"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    machine.folders().SetCurrentFolder(machine.PathIn(c.currentFolder));
    const std::string path = machine.PathIn(c.expectedProgram);
    // Registered only under the expected absolute path, so a wrongly resolved path finds no
    // program. With the current folder Tmp$, "setup.exe" has to become Tmp$/setup.exe.
    machine.processes().RegisterProgram(path, FakeProgram{42, nullptr});
    std::vector<std::string> events;
    RecordingPump pump(events);

    EXPECT_EQ(RunProgramAndWait(machine.env(), pump, c.program, c.parameters, 1), 42u);

    // Fatal on purpose: front() on an empty list would be undefined.
    ASSERT_EQ(machine.processes().Starts().size(), 1u);
    const auto& start = machine.processes().Starts().front();
    EXPECT_EQ(start.program, path);
    EXPECT_EQ(start.parameters, c.expectedParameters);
    EXPECT_EQ(start.workingFolder, machine.PathIn(c.expectedFolder));
    EXPECT_EQ(start.showMode, 1);
  }
}

TEST(RunProgramAndWait, ProgramAtTheRootWorksInTheRoot) {
  SimMachine machine;
  // A root path keeps its separator ("/" for instance), so the name is appended directly and the
  // working folder is expected with the separator still on it.
  const std::string root = std::filesystem::path(machine.Root()).root_path().string();
  machine.processes().RegisterProgram(root + "setup.exe", FakeProgram{0, nullptr});
  NoMessagePump pump;
  RunProgramAndWait(machine.env(), pump, root + "setup.exe", std::nullopt, 1);
  ASSERT_EQ(machine.processes().Starts().size(), 1u);
  EXPECT_EQ(machine.processes().Starts().front().workingFolder, root);
}

TEST(RunProgramAndWait, ReturnsAfterTheProgramEndedWithMessagesAroundTheWait) {
  SimMachine machine;
  const std::string archive = machine.PathIn("Tmp$/client.exe");
  std::vector<std::string> events;
  machine.processes().RegisterProgram(
      archive, FakeProgram{3, [&](const platform::ProgramStart&) { events.push_back("program ran"); }});
  RecordingPump pump(events);

  EXPECT_EQ(RunProgramAndWait(machine.env(), pump, archive, std::nullopt, 0), 3u);
  // One pump before the program and one after it; a return before the program ended would change
  // this order.
  EXPECT_EQ(events, std::vector<std::string>({"pump", "program ran", "pump"}));
  EXPECT_EQ(machine.processes().Starts().front().showMode, 0);
  EXPECT_EQ(machine.processes().RunningProgramCount(), 0);
}

TEST(RunProgramAndWait, ProgramThatCannotStartRaisesWithoutWaiting) {
  // Two ways to fail: a path with no program registered, and a registered program whose start call
  // is made to fail.
  for (const bool injected : {false, true}) {
    SCOPED_TRACE(injected ? "start call fails" : "no such program");
    SimMachine machine;
    const std::string program = machine.PathIn("setup.exe");
    if (injected) {
      machine.processes().RegisterProgram(program, FakeProgram{0, nullptr});
      machine.faults().FailEvery("StartProgram");
    }
    std::vector<std::string> events;
    RecordingPump pump(events);
    try {
      RunProgramAndWait(machine.env(), pump, program, std::nullopt, 1);
      ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
      EXPECT_EQ(error.Message(), "Невозможно запустить внешнюю программу!");
    }
    // An empty list shows that the error is raised before the first pump.
    EXPECT_TRUE(events.empty());
  }
}

#ifndef _WIN32
TEST(RunProgramAndWait, RealProgramWithBlanksRunsInItsFolder) {
  SimMachine machine;
  machine.processes().AllowRealPrograms(true);
  auto& files = machine.env().files;
  ASSERT_TRUE(files.CreateFolder(machine.PathIn("Новая папка")));
  // The blanks are in the script's own name, so a path cut at a blank would name no existing file.
  const std::string script = machine.PathIn("Новая папка/exit with 3");
  ASSERT_TRUE(files.WriteFile(script, "#!/bin/sh\npwd > ran.txt\nexit 3\n"));
  // Without the execute permission the system would refuse to run the script.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  NoMessagePump pump;

  EXPECT_EQ(RunProgramAndWait(machine.env(), pump, script, std::nullopt, 1), 3u);
  std::string ran;
  ASSERT_TRUE(files.ReadFile(machine.PathIn("Новая папка/ran.txt"), ran));
  // The script writes to a relative name, so finding ran.txt here already proves the working
  // folder; the line break is the one pwd adds.
  EXPECT_EQ(ran, machine.PathIn("Новая папка") + "\n");
}
#endif

}  // namespace
}  // namespace updater
