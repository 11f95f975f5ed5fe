/*
 * Exercises a file copy that must replace its destination even when that is read-only or hidden,
 * and that reports failure by returning false. The tests run on a simulated machine's file system.
 * The source holds "new" and the destination "old", so reading the destination back shows whether
 * a copy took place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sim/SimMachine.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

using platform::kAttributeHidden;
using platform::kAttributeReadOnly;
using platform::sim::SimMachine;

class CopyFileForcedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files().CreateFolder(machine_.PathIn("Новая папка")));
    source_ = machine_.PathIn("Новая папка/client new.exe");
    destination_ = machine_.PathIn("Program files.exe");
    ASSERT_TRUE(files().WriteFile(source_, "new"));
    ASSERT_TRUE(files().WriteFile(destination_, "old"));
  }

  platform::FileSystem& files() { return machine_.env().files; }
  // A failed read is recorded as a test failure and the test goes on with whatever is in bytes.
  std::string Read(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(files().ReadFile(path, bytes));
    return bytes;
  }

  SimMachine machine_;
  std::string source_;
  std::string destination_;
};

TEST_F(CopyFileForcedTest, OverwritesProtectedDestinations) {
  for (const std::uint32_t protection :
       {0u, kAttributeReadOnly, kAttributeHidden, kAttributeReadOnly | kAttributeHidden}) {
    SCOPED_TRACE(protection);
    // Put back to "old" before each protection; otherwise the "new" left by the round before would
    // let a copy that did nothing pass.
    ASSERT_TRUE(files().WriteFile(destination_, "old"));
    ASSERT_TRUE(files().SetAttributes(destination_, protection));
    EXPECT_TRUE(CopyFileForced(machine_.env(), source_, destination_));
    EXPECT_EQ(Read(destination_), "new");
    // The copy does not carry the old protection over, nor put it back afterwards.
    EXPECT_EQ(files().GetAttributes(destination_) & (kAttributeReadOnly | kAttributeHidden), 0u);
  }
}

TEST_F(CopyFileForcedTest, CreatesAMissingDestination) {
  const std::string fresh = machine_.PathIn("fresh copy.exe");
  EXPECT_TRUE(CopyFileForced(machine_.env(), source_, fresh));
  EXPECT_EQ(Read(fresh), "new");
}

// The protection is taken off before the copy is tried and is not restored when it fails. The old
// content survives, so a caller that needs the attributes has to set them again.
TEST_F(CopyFileForcedTest, MissingSourceFailsLeavingTheDestinationUnprotected) {
  ASSERT_TRUE(files().SetAttributes(destination_, kAttributeReadOnly | kAttributeHidden));
  EXPECT_FALSE(CopyFileForced(machine_.env(), machine_.PathIn("missing.exe"), destination_));
  EXPECT_EQ(files().GetAttributes(destination_), 0u);
  EXPECT_EQ(Read(destination_), "old");
}

TEST_F(CopyFileForcedTest, DestinationHeldOpenFails) {
  machine_.files().HoldOpen(destination_);
  EXPECT_FALSE(CopyFileForced(machine_.env(), source_, destination_));
  // Released before the read, because a held file cannot be read either.
  machine_.files().Release(destination_);
  EXPECT_EQ(Read(destination_), "old");
}

TEST_F(CopyFileForcedTest, FolderAsDestinationFails) {
  // The copy does not place the file inside the folder under its own name; the destination must be
  // a file path.
  EXPECT_FALSE(CopyFileForced(machine_.env(), source_, machine_.PathIn("Новая папка")));
  EXPECT_EQ(Read(source_), "new");
}

}  // namespace
}  // namespace updater
