#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "core/Path.h"
#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

using platform::sim::SimMachine;

TEST(GetWindowsFolder, AlwaysEndsWithOneSeparator) {
  const std::string sep(1, kPathSeparator);
  struct Case {
    std::string given;
    std::string expected;
  };
  for (const Case& c : {Case{sep + "WINDOWS", sep + "WINDOWS" + sep},
                        Case{sep + "WINDOWS" + sep, sep + "WINDOWS" + sep},
                        Case{sep, sep},
                        Case{sep + "WIN" + std::string(1, '\0') + "junk", sep + "WIN" + sep},
                        Case{sep + "Папка Windows", sep + "Папка Windows" + sep},
                        Case{sep + std::string(254, 'w'), sep + std::string(254, 'w') + sep}}) {
    SCOPED_TRACE(c.given);
    SimMachine machine;
    machine.folders().SetWindowsFolder(c.given);
    EXPECT_EQ(GetWindowsFolder(machine.env()), c.expected);
  }
}

TEST(GetWindowsFolder, UnreadableFolderRaises) {
  struct Case {
    const char* name;
    bool switchedOff;
    std::string folder;
  };
  for (const Case& c : {Case{"call fails", true, "/WINDOWS"},
                        // Too long for the buffer: the call gives the size it
                        // would need and no folder.
                        Case{"buffer too small", false, "/" + std::string(300, 'w')}}) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    machine.folders().SetWindowsFolder(c.folder);
    machine.folders().SetWindowsFolderFails(c.switchedOff);
    try {
      GetWindowsFolder(machine.env());
      ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
      EXPECT_EQ(error.Message(), "Невозможно определить путь к папке Windows!");
    }
  }
}

}  // namespace
}  // namespace updater
