// Starting a program and waiting for its end, through RunProgramAndWait as
// the update run does it.

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/uQpxRout.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

TEST_P(ProgramsContract, RunAndWaitPassesTheExitCodeThroughFromAPathWithBlanksAndCyrillic) {
  const std::string folder = JoinPath(target().TemporaryFolder(), "Новая папка (2)");
  ASSERT_TRUE(env().files.CreateFolder(folder));
  NoMessagePump pump;
  // Both ends of the range are tried; 255 is the largest code that a POSIX exit status carries.
  for (const std::uint32_t exitCode : {0u, 1u, 7u, 255u}) {
    SCOPED_TRACE(exitCode);
    // The code is part of the name, so each turn installs and starts a program of its own, such as
    // "клиент setup 7".
    const std::string program = JoinPath(
        folder, target().ProgramFileName("клиент setup " + std::to_string(exitCode)));
    const std::string parameters = target().InstallExitProgram(program, exitCode);
    EXPECT_EQ(RunProgramAndWait(env(), pump, program, parameters, 1), exitCode);
  }
}

TEST_P(ProgramsContract, AMissingProgramCannotBeStarted) {
  const std::string program = JoinPath(target().TemporaryFolder(),
                                       target().ProgramFileName("missing setup"));
  platform::ProgramStart start;
  start.program = program;
  // The platform layer reports the failure as kNoHandle and does not throw; RunProgramAndWait
  // below has to turn the same failure into a GeneralError.
  EXPECT_EQ(env().processes.StartProgram(start), platform::kNoHandle);

  NoMessagePump pump;
  try {
    RunProgramAndWait(env(), pump, program, std::nullopt, 1);
    // Without this line a call that returned normally would let the test pass.
    FAIL() << "no error for a missing program";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), "Невозможно запустить внешнюю программу!");
  }
}

}  // namespace
}  // namespace updater::contract
