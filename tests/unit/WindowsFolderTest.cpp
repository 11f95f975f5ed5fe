// GetWindowsFolder over what the Windows call answers, given exactly: the
// updater asks with a buffer of 256 characters, takes a length of 0, or one
// that leaves no room for the NUL, for a folder it could not read, cuts
// the text at its NUL, and ends it with one separator. (How the simulated
// machine answers the call is its own test, in SimFaithfulnessTest.)

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/Errors.h"
#include "core/Path.h"
#include "platform/Folders.h"
#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

// The call's answer: the length it returns and the text it copies (none
// when it copies nothing).
struct CallAnswer {
  std::size_t length;
  std::string copied;
};

class AnsweringFolders : public platform::Folders {
 public:
  explicit AnsweringFolders(CallAnswer answer) : answer_(std::move(answer)) {}

  std::size_t GetWindowsDirectory(std::string& folder, std::size_t bufferSize) override {
    askedBufferSize = bufferSize;
    if (!answer_.copied.empty()) folder = answer_.copied;
    return answer_.length;
  }
  std::string ExecutableFolder() override { return {}; }
  std::string CurrentFolder() override { return {}; }
  std::string MachineLockFolder() override { return {}; }

  std::size_t askedBufferSize = 0;

 private:
  CallAnswer answer_;
};

// The Windows folder the updater makes of the answer.
std::string WindowsFolderOf(AnsweringFolders& folders) {
  platform::sim::SimMachine machine;
  platform::Env& sim = machine.env();
  platform::Env env{sim.services, sim.registry,  sim.processes, sim.files,
                    sim.clock,    sim.libraries, sim.resources, folders};
  return GetWindowsFolder(env);
}

TEST(GetWindowsFolder, AlwaysEndsWithOneSeparator) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    const char* what;
    CallAnswer answer;
    std::string expected;
  };
  const Case cases[] = {
      {"a folder", {8, sep + "WINDOWS"}, sep + "WINDOWS" + sep},
      {"a folder with its separator", {9, sep + "WINDOWS" + sep}, sep + "WINDOWS" + sep},
      {"the root", {1, sep}, sep},
      {"text after the NUL", {4, sep + "WIN" + std::string(1, '\0') + "junk"}, sep + "WIN" + sep},
      {"a Russian name", {19, sep + "Папка Windows"}, sep + "Папка Windows" + sep},
      {"the longest that fits with its NUL",
       {255, sep + std::string(254, 'w')},
       sep + std::string(254, 'w') + sep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringFolders folders(c.answer);
    EXPECT_EQ(WindowsFolderOf(folders), c.expected);
    EXPECT_EQ(folders.askedBufferSize, 256u);
  }
}

TEST(GetWindowsFolder, UnreadableFolderRaises) {
  struct Case {
    const char* what;
    CallAnswer answer;
  };
  const Case cases[] = {
      {"the call fails", {0, ""}},
      // Too long for the buffer: the call gives the size it would need and
      // copies nothing.
      {"the buffer too small", {301, ""}},
      {"no room left for the NUL", {256, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringFolders folders(c.answer);
    try {
      WindowsFolderOf(folders);
      ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
      EXPECT_EQ(error.Message(), "Невозможно определить путь к папке Windows!");
    }
  }
}

}  // namespace
}  // namespace updater
