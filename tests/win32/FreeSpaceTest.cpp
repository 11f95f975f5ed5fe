// The free-space check against the real volume: a sparse file larger than
// half the free space needs more than there is at factor 2.

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/MessagePump.h"
#include "platform/Env.h"
#include "sys/uQpxRout.h"
#include "tests/win32/WindowsTestSupport.h"

// After windows.h: the file system controls need its types.
#include <winioctl.h>

namespace updater {
namespace {

// A file of the given size without writing its bytes.
void MakeSparseFile(const std::string& path, std::uint64_t size) {
  const HANDLE file = CreateFileW(win32test::Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD returned = 0;
  DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

TEST(FreeSpaceTest, ADatabaseLargerThanHalfTheFreeSpaceIsRefusedWithTheRequiredSize) {
  platform::Env& env = platform::DefaultEnv();
  win32test::TemporaryFolder folder("updater-free");
  const std::string root = env.files.VolumeRoot(folder.Utf8());
  platform::DiskSpace space;
  ASSERT_TRUE(env.files.GetDiskFreeSpace(root, space));
  EXPECT_LE(space.totalFreeBytes, space.totalBytes);
  EXPECT_LE(space.availableToCaller, space.totalBytes);

  const std::string database = folder.Utf8() + "\\DB_Data.fdb";
  // A margin of 1 GiB, in case files elsewhere on the volume are deleted meanwhile.
  const std::uint64_t size = space.totalFreeBytes / 2 + (std::uint64_t{1} << 30);
  MakeSparseFile(database, size);
  const std::int64_t requiredMb = static_cast<std::int64_t>(size >> 20) * 2;
  NoMessagePump pump;
  try {
    CheckFreeSize(env, pump, database, root, 2);
    ADD_FAILURE() << "no error";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), "Для записи файла на диск \"" + root + "\"требуется не менее " +
                                   std::to_string(requiredMb) + " МБ свободного места!");
  }
  // The same file at factor 0 needs nothing.
  EXPECT_NO_THROW(CheckFreeSize(env, pump, database, root, 0));
}

}  // namespace
}  // namespace updater
