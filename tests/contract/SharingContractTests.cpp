// The Windows sharing rules the updater relies on: what another process
// holds cannot be opened exclusively, deleted, or have its folder renamed.

#include <gtest/gtest.h>

#include "core/Path.h"
#include "tests/contract/ContractTarget.h"

namespace updater::contract {
namespace {

TEST_P(SharingContract, ExclusiveOpenFailsWhileAnotherProcessHoldsTheFile) {
  const std::string file = JoinPath(target().TemporaryFolder(), "база данных.fdb");
  ASSERT_TRUE(env().files.WriteFile(file, "pages"));
  auto holder = target().HoldFileOpen(file);
  EXPECT_EQ(env().files.OpenExclusive(file), platform::kNoHandle);
  holder->Release();
  const platform::Handle handle = env().files.OpenExclusive(file);
  EXPECT_NE(handle, platform::kNoHandle);
  env().files.CloseFile(handle);
}

TEST_P(SharingContract, DeleteFailsWhileAnotherProcessHoldsTheFile) {
  const std::string file = JoinPath(target().TemporaryFolder(), "client.exe");
  ASSERT_TRUE(env().files.WriteFile(file, "program"));
  auto holder = target().HoldFileOpen(file);
  EXPECT_FALSE(env().files.DeleteFile(file));
  EXPECT_EQ(env().files.LastError().kind, platform::ErrorKind::HeldByOtherProgram);
  EXPECT_TRUE(env().files.FileExists(file));
  holder->Release();
  EXPECT_TRUE(env().files.DeleteFile(file));
  EXPECT_FALSE(env().files.FileExists(file));
}

// The folder rename that proves nothing holds an installation, with the
// holder at different places relative to the folder.
struct FolderHold {
  const char* what;
  bool workingFolder;     // else an open file
  const char* heldBelow;  // relative to the installation; "" is the folder itself
};

TEST_P(SharingContract, FolderRenameFailsWhileAnotherProcessHoldsSomethingInside) {
  const FolderHold holds[] = {
      {"a file in the folder", false, "Readme.txt"},
      {"a file in a subfolder", false, "Program/Velmora.exe"},
      {"the working folder in a subfolder", true, "Program"},
      {"the folder itself as working folder", true, ""},
  };
  for (const auto& hold : holds) {
    SCOPED_TRACE(hold.what);
    const std::string root = target().TemporaryFolder();
    const std::string installation = JoinPath(root, "Velmora Клиент");
    const std::string program = JoinPath(installation, "Program");
    ASSERT_TRUE(env().files.CreateFolderTree(program));
    ASSERT_TRUE(env().files.WriteFile(JoinPath(installation, "Readme.txt"), "r"));
    ASSERT_TRUE(env().files.WriteFile(JoinPath(program, "Velmora.exe"), "x"));

    std::string held = installation;
    for (std::string rest = hold.heldBelow; !rest.empty();) {
      const auto slash = rest.find('/');
      held = JoinPath(held, rest.substr(0, slash));
      rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    }
    auto holder = hold.workingFolder ? target().HoldWorkingFolder(held) : target().HoldFileOpen(held);

    // What a check asks instead of renaming: the working folder itself is
    // in use, the folders above it are not (their rename meets it all the
    // same), and an open file makes no folder in use.
    EXPECT_EQ(env().files.FolderInUse(held), hold.workingFolder);
    if (held != installation) {
      EXPECT_FALSE(env().files.FolderInUse(installation));
    }
    const std::string renamed = installation + "_";
    EXPECT_FALSE(env().files.MoveFile(installation, renamed));
    EXPECT_TRUE(env().files.FolderExists(installation));
    EXPECT_FALSE(env().files.FolderExists(renamed));
    holder->Release();
    EXPECT_FALSE(env().files.FolderInUse(held));
    EXPECT_TRUE(env().files.MoveFile(installation, renamed));
    EXPECT_TRUE(env().files.MoveFile(renamed, installation));
  }
}

// What a check asks without renaming, and the rename it stands for, agree
// on a folder that is another program's working folder (Wine too keeps
// this rule, where it lets a folder go that only holds what is in use).
TEST_P(SharingContract, AWorkingFolderIsInUseAndRefusesItsRename) {
  const std::string root = target().TemporaryFolder();
  const std::string installation = JoinPath(root, "Velmora");
  ASSERT_TRUE(env().files.CreateFolderTree(JoinPath(installation, "Program")));
  EXPECT_FALSE(env().files.FolderInUse(installation));
  auto holder = target().HoldWorkingFolder(installation);
  EXPECT_TRUE(env().files.FolderInUse(installation));
  EXPECT_FALSE(env().files.FolderInUse(JoinPath(installation, "Program")));
  EXPECT_FALSE(env().files.MoveFile(installation, installation + "_"));
  holder->Release();
  EXPECT_FALSE(env().files.FolderInUse(installation));
  EXPECT_TRUE(env().files.MoveFile(installation, installation + "_"));
}

// A tree operation takes one holders snapshot for its whole walk; what was
// held when it was taken is still refused, file by file.
TEST_P(SharingContract, WhatIsHeldStaysRefusedUnderOneHoldersSnapshot) {
  const std::string installation = JoinPath(target().TemporaryFolder(), "Velmora");
  const std::string program = JoinPath(installation, "Program");
  ASSERT_TRUE(env().files.CreateFolderTree(program));
  const std::string held = JoinPath(program, "Velmora.exe");
  const std::string free = JoinPath(program, "Velmora.chm");
  ASSERT_TRUE(env().files.WriteFile(held, "program"));
  ASSERT_TRUE(env().files.WriteFile(free, "help"));
  auto holder = target().HoldFileOpen(held);
  {
    const auto snapshot = env().files.SnapshotHolders();
    const auto nested = env().files.SnapshotHolders();
    EXPECT_FALSE(env().files.DeleteFile(held));
    EXPECT_EQ(env().files.OpenExclusive(held), platform::kNoHandle);
    EXPECT_TRUE(env().files.DeleteFile(free));
  }
  holder->Release();
  EXPECT_TRUE(env().files.DeleteFile(held));
}

TEST_P(SharingContract, FolderRenameFailsUnderAHoldersSnapshotWhileSomethingInsideIsHeld) {
  const std::string installation = JoinPath(target().TemporaryFolder(), "Velmora");
  const std::string program = JoinPath(installation, "Program");
  ASSERT_TRUE(env().files.CreateFolderTree(program));
  const std::string held = JoinPath(program, "Velmora.exe");
  ASSERT_TRUE(env().files.WriteFile(held, "program"));
  auto holder = target().HoldFileOpen(held);
  {
    const auto snapshot = env().files.SnapshotHolders();
    EXPECT_FALSE(env().files.MoveFile(installation, installation + "_"));
    EXPECT_TRUE(env().files.FolderExists(installation));
  }
  holder->Release();
  EXPECT_TRUE(env().files.MoveFile(installation, installation + "_"));
}

TEST_P(SharingContract, HoldersOutsideTheFolderDoNotBlockItsRename) {
  const std::string root = target().TemporaryFolder();
  const std::string installation = JoinPath(root, "Velmora");
  // A sibling whose name begins with the folder's name.
  const std::string sibling = JoinPath(root, "Velmora2");
  ASSERT_TRUE(env().files.CreateFolder(installation));
  ASSERT_TRUE(env().files.CreateFolder(sibling));
  const std::string outside = JoinPath(sibling, "held.txt");
  ASSERT_TRUE(env().files.WriteFile(outside, "h"));
  auto fileHolder = target().HoldFileOpen(outside);
  auto folderHolder = target().HoldWorkingFolder(sibling);
  EXPECT_TRUE(env().files.MoveFile(installation, JoinPath(root, "Velmora_")));
}

}  // namespace
}  // namespace updater::contract
