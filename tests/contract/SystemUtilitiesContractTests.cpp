// The system utilities over each platform, where they touch real files.

#include <gtest/gtest.h>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/uQpxRout.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

using platform::kAttributeHidden;
using platform::kAttributeReadOnly;

// A failed read is reported with its path but does not stop the test, because a gtest ASSERT
// cannot be used in a function that returns a value.
std::string Content(platform::Env& env, const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(env.files.ReadFile(path, bytes)) << path;
  return bytes;
}

TEST_P(SystemUtilitiesContract, ForcedCopyOverwritesAReadOnlyHiddenTarget) {
  const std::string root = target().TemporaryFolder();
  const std::string source = JoinPath(root, "new.dll");
  // A name that is hidden by itself where names decide it.
  const std::string destination = JoinPath(root, ".old.dll");
  ASSERT_TRUE(env().files.WriteFile(source, "new version"));
  ASSERT_TRUE(env().files.WriteFile(destination, "old version"));
  const std::uint32_t attributes = env().files.GetAttributes(destination);
  ASSERT_TRUE(env().files.SetAttributes(destination, attributes | kAttributeReadOnly | kAttributeHidden));
  // Both bits are read back first: on a platform that dropped one, the copy below would prove
  // nothing about it.
  ASSERT_EQ(env().files.GetAttributes(destination) & (kAttributeReadOnly | kAttributeHidden),
            kAttributeReadOnly | kAttributeHidden);

  EXPECT_TRUE(CopyFileForced(env(), source, destination));
  EXPECT_EQ(Content(env(), destination), "new version");
  // Only the read-only bit has to be gone; the hidden one is not checked, as a name with a leading
  // dot may stay hidden whatever the copy does.
  EXPECT_EQ(env().files.GetAttributes(destination) & kAttributeReadOnly, 0u);
}

TEST_P(SystemUtilitiesContract, ForcedCopyOfAMissingSourceFailsAndLeavesTheTargetWritable) {
  const std::string root = target().TemporaryFolder();
  const std::string destination = JoinPath(root, "client.exe");
  ASSERT_TRUE(env().files.WriteFile(destination, "old version"));
  ASSERT_TRUE(env().files.SetAttributes(destination, kAttributeReadOnly));

  EXPECT_FALSE(CopyFileForced(env(), JoinPath(root, "missing.exe"), destination));
  EXPECT_EQ(Content(env(), destination), "old version");
  // The bit set above is gone although nothing was copied: a failed copy does not put it back.
  EXPECT_EQ(env().files.GetAttributes(destination) & kAttributeReadOnly, 0u);
}

TEST_P(SystemUtilitiesContract, ShiftedFileSize) {
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "base.fdb");
  // 3 MiB and 5 bytes, 3145733 in all: shifted right by 20 the 5 is lost and 3 remains, shifted by
  // 0 the whole size comes back.
  const std::uint64_t size = (3u << 20) + 5;
  ASSERT_TRUE(env().files.WriteFile(file, std::string(size, 'p')));
  EXPECT_EQ(GetFileSizeShr(env(), file, 20), 3);
  EXPECT_EQ(GetFileSizeShr(env(), file, 0), static_cast<std::int32_t>(size));
  EXPECT_EQ(GetFileSizeShr(env(), JoinPath(root, "missing.fdb"), 20), -1);
  // A file that exists but is held gives the same -1 as a missing one.
  auto holder = target().HoldFileOpen(file);
  EXPECT_EQ(GetFileSizeShr(env(), file, 20), -1);
}

TEST_P(SystemUtilitiesContract, FreeSizeCheckPassesForASmallFileAndFailsSilentlyWhileItIsHeld) {
  const std::string root = target().TemporaryFolder();
  const std::string file = JoinPath(root, "base.fdb");
  ASSERT_TRUE(env().files.WriteFile(file, std::string(2u << 20, 'p')));
  NoMessagePump pump;
  const std::string volume = env().files.VolumeRoot(root);
  EXPECT_NO_THROW(CheckFreeSize(env(), pump, file, volume, 2));

  // The same call passed a moment ago, so the hold alone causes the error. The holder lives to the
  // end of the test.
  auto holder = target().HoldFileOpen(file);
  try {
    CheckFreeSize(env(), pump, file, volume, 2);
    FAIL() << "no error for a held file";
  } catch (const GeneralError& error) {
    EXPECT_TRUE(error.IsSilent()) << error.Message();
  }
}

TEST_P(SystemUtilitiesContract, WindowsFolderEndsWithASeparator) {
  const std::string folder = GetWindowsFolder(env());
  // More than one character, so that a bare separator does not pass.
  EXPECT_GT(folder.size(), 1u);
  EXPECT_TRUE(EndsWithSeparator(folder)) << folder;
}

}  // namespace
}  // namespace updater::contract
