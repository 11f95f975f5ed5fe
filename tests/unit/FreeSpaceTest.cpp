/*
 * Runs the free space check and the file size helper on a simulated machine whose paths lead to
 * real files on the host disk. Tests of the check set a file size and a volume's free bytes, then
 * compare the error text, or "passed", with what whole mebibytes times the factor should give.
 * Injected faults and files held open drive the failing paths, where the check raises and the size
 * helper returns -1. The number of files still open is examined as well, so a handle leaked on an
 * error path shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/sim/FaultSweep.h"
#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"
#include "tests/unit/RecordingPump.h"

namespace updater {
namespace {

using platform::DiskSpace;
using platform::sim::SimMachine;

// The shift fits in int (1048576), and the 64-bit type carries into products such as 1000 * kMiB *
// kMiB, which would overflow 32 bits.
constexpr std::uint64_t kMiB = 1 << 20;

// A database file of the given size (sparse, so any size is cheap) on a
// volume of its own.
class FreeSpaceTest : public ::testing::Test {
 protected:
  // The folder and the empty file must exist first: the volume is registered on that folder, and
  // SetSizes can resize only a file that is there.
  void SetUp() override {
    volume_ = machine_.PathIn("volume");
    ASSERT_TRUE(machine_.env().files.CreateFolder(volume_));
    database_ = machine_.PathIn("volume/VELMORA.FDB");
    ASSERT_TRUE(machine_.env().files.WriteFile(database_, ""));
    machine_.files().AddVolume(volume_, platform::kDriveFixed, {});
  }

  // The aggregate takes the caller's available bytes first, then the volume's total size, then its
  // total free bytes, which is not the order of these parameters. Swapping the outer two would
  // make the quota test below check the wrong figure.
  void SetSizes(std::uint64_t fileBytes, std::uint64_t totalFreeBytes, std::uint64_t availableBytes) {
    std::filesystem::resize_file(database_, fileBytes);
    machine_.files().SetFreeSpace(volume_, DiskSpace{availableBytes, 1000 * kMiB * kMiB, totalFreeBytes});
  }

  // The error message, or "passed".
  std::string Check(std::uint8_t factor) {
    // The pump is built on this vector, so the vector is declared first and outlives it. One event
    // is expected whether the check passes or raises.
    std::vector<std::string> events;
    RecordingPump pump(events);
    try {
      CheckFreeSize(machine_.env(), pump, database_, Root(), factor);
      EXPECT_EQ(events.size(), 1u);
      return "passed";
    } catch (const GeneralError& error) {
      EXPECT_EQ(events.size(), 1u);
      return error.Message();
    }
  }

  // The volume is registered without the closing slash, but the check gets this form and quotes it
  // unchanged in its messages.
  std::string Root() const { return volume_ + "/"; }

  SimMachine machine_;
  std::string volume_;
  std::string database_;
};

// The size is cut to whole mebibytes before the factor is applied: 150.9 MiB counts as 150, and
// twice that is 300. Multiplying first would give 301 and fail the case with exactly 300 free. In
// the large case 4000 * 255 = 1020000 MiB, so neither the product nor the bytes behind it may be
// squeezed into a narrow type.
TEST_F(FreeSpaceTest, ComparesWholeMebibytesAgainstSizeTimesFactor) {
  const std::string tooLittle = "Для записи файла на диск \"" + Root() +
                                "\"требуется не менее 300 МБ свободного места!";
  struct Case {
    const char* name;
    std::uint64_t fileBytes;
    std::uint8_t factor;
    std::uint64_t totalFreeBytes;
    std::string expected;
  };
  // Integer division makes the tail 943718 bytes, just under nine tenths of a mebibyte.
  const std::uint64_t size150_9 = 150 * kMiB + 9 * kMiB / 10;
  for (const Case& c : {
           Case{"150.9 MiB twice needs 300, 299 free", size150_9, 2, 299 * kMiB, tooLittle},
           Case{"a byte short of 300 free", size150_9, 2, 300 * kMiB - 1, tooLittle},
           Case{"exactly 300 free passes", size150_9, 2, 300 * kMiB, "passed"},
           Case{"plenty free passes", size150_9, 2, 5000 * kMiB, "passed"},
           Case{"under 1 MiB needs nothing", kMiB - 1, 2, 0, "passed"},
           Case{"empty file needs nothing", 0, 255, 0, "passed"},
           Case{"factor 0 needs nothing", size150_9, 0, 0, "passed"},
           Case{"large factor", 4000 * kMiB, 255, 1019999 * kMiB,
                "Для записи файла на диск \"" + Root() +
                    "\"требуется не менее 1020000 МБ свободного места!"},
       }) {
    SCOPED_TRACE(c.name);
    SetSizes(c.fileBytes, c.totalFreeBytes, c.totalFreeBytes);
    EXPECT_EQ(Check(c.factor), c.expected);
  }
}

// The two figures are set against each other. With 300 MiB free and a quota of 0 the check passes;
// with 299 free and a quota of 5000 it fails, since 150 * 2 needs 300.
TEST_F(FreeSpaceTest, CountsTheVolumesFreeBytesNotTheCallersQuota) {
  SetSizes(150 * kMiB, 300 * kMiB, 0);
  EXPECT_EQ(Check(2), "passed");
  SetSizes(150 * kMiB, 299 * kMiB, 5000 * kMiB);
  EXPECT_NE(Check(2), "passed");
}

// An empty message still means that an error was raised, because Check returns "passed" otherwise.
// The call count of 0 proves that the file is tried before the volume is queried.
TEST_F(FreeSpaceTest, FileHeldOpenFailsSilentlyBeforeAskingTheVolume) {
  SetSizes(10 * kMiB, 5000 * kMiB, 5000 * kMiB);
  machine_.files().HoldOpen(database_);
  EXPECT_EQ(Check(2), "");
  EXPECT_EQ(machine_.faults().CallCount("GetDiskFreeSpace"), 0);
}

TEST_F(FreeSpaceTest, MissingFileFailsSilently) {
  database_ = machine_.PathIn("volume/missing.fdb");
  EXPECT_EQ(Check(2), "");
}

TEST_F(FreeSpaceTest, UnreadableFreeSpaceNamesTheFolder) {
  SetSizes(10 * kMiB, 5000 * kMiB, 5000 * kMiB);
  machine_.faults().FailEvery("GetDiskFreeSpace");
  EXPECT_EQ(Check(2), "Не удалось определить объём свободного места на диске \"" + Root() +
                          "\"!\rПричина: ошибка системы (injected fault)");
}

// Whichever call fails, the check raises: it never passes without knowing.
TEST(CheckFreeSizeFaults, EveryFailingCallRaises) {
  // The first function builds a fresh machine for each run and the second runs the check on it.
  // Occurrence 0 is the run without a fault, which must pass to show that the other runs fail
  // because of the injected fault alone.
  const auto faults = platform::sim::RunFailingEachCall(
      [] {
        auto machine = std::make_unique<SimMachine>();
        machine->env().files.WriteFile(machine->PathIn("base.fdb"), std::string(3 * kMiB, 'p'));
        return machine;
      },
      [](SimMachine& machine, const platform::sim::InjectedFault& fault) {
        SCOPED_TRACE(fault.kind);
        NoMessagePump pump;
        const auto check = [&] {
          CheckFreeSize(machine.env(), pump, machine.PathIn("base.fdb"), machine.Root(), 2);
        };
        if (fault.occurrence == 0) {
          EXPECT_NO_THROW(check());
        } else {
          EXPECT_THROW(check(), GeneralError);
        }
        EXPECT_EQ(machine.files().OpenFileCount(), 0);
      });
  EXPECT_EQ(faults.size(), 3u);  // the exclusive open, the size, the free space
}

// The shift drops the remainder, so 5000 >> 10 gives 4. The 8 GiB case is 2^33 bytes: the size has
// to be shifted in 64 bits before it is narrowed to the 32-bit result, 8192.
TEST(GetFileSizeShr, ShiftsTheSizeOrGivesMinusOne) {
  struct Case {
    const char* name;
    std::uint64_t bytes;
    unsigned shift;
    std::int32_t expected;
  };
  for (const Case& c :
       {Case{"empty", 0, 20, 0}, Case{"a byte under 1 MiB", kMiB - 1, 20, 0}, Case{"1 MiB", kMiB, 20, 1},
        Case{"150.9 MiB", 150 * kMiB + 943718, 20, 150}, Case{"no shift", 12345, 0, 12345},
        Case{"shift 10", 5000, 10, 4}, Case{"8 GiB in MiB", 8192 * kMiB, 20, 8192}}) {
    SCOPED_TRACE(c.name);
    SimMachine machine;
    const std::string file = machine.PathIn("data.fdb");
    ASSERT_TRUE(machine.env().files.WriteFile(file, ""));
    std::filesystem::resize_file(file, c.bytes);
    EXPECT_EQ(GetFileSizeShr(machine.env(), file, c.shift), c.expected);
    EXPECT_EQ(machine.files().OpenFileCount(), 0);
  }
}

// A held file, a missing one, a folder and a failed size query all give -1, which cannot be
// mistaken for the 0 of an empty file.
TEST(GetFileSizeShr, UnopenableFileGivesMinusOne) {
  SimMachine machine;
  const std::string file = machine.PathIn("data.fdb");
  ASSERT_TRUE(machine.env().files.WriteFile(file, "12345"));
  machine.files().HoldOpen(file);
  EXPECT_EQ(GetFileSizeShr(machine.env(), file, 0), -1);
  // Without this release the later checks on the same file would stop at the open and not reach
  // the size query.
  machine.files().Release(file);
  EXPECT_EQ(GetFileSizeShr(machine.env(), machine.PathIn("missing.fdb"), 0), -1);
  EXPECT_EQ(GetFileSizeShr(machine.env(), machine.Root(), 0), -1);
  machine.faults().FailEvery("FileSize");
  EXPECT_EQ(GetFileSizeShr(machine.env(), file, 0), -1);
  EXPECT_EQ(machine.files().OpenFileCount(), 0);
  // With the rule gone the same file gives its 5 bytes, so the -1 before came from the fault and
  // not from a lasting lock.
  machine.faults().ClearRules();
  EXPECT_EQ(GetFileSizeShr(machine.env(), file, 0), 5);
}

}  // namespace
}  // namespace updater
