#pragma once

#include <memory>

#include "platform/FileSystem.h"
#include "platform/posix/sharing/OpenFileHolders.h"

namespace updater::platform {

// Files and folders with the Windows notions the updater relies on:
// - read-only is the missing write permission of the owner; hidden is a
//   name beginning with a dot, which SetAttributes cannot change (it fails
//   when asked to, changing nothing but clearing read-only when asked);
// - the attributes of a symbolic link are the link's own (never read-only),
//   never its target's;
// - a folder's read-only bit is reported but never applied, since on Linux
//   it would forbid changes inside the folder, which it does not on Windows;
// - opening with no sharing and deleting a file fail while another process
//   holds the file, renaming a folder fails while another process holds
//   something inside it (see OpenFileHolders.h); a holders snapshot keeps
//   one look at /proc for the checks made while it lives;
// - renaming and copying with failIfExists never replace an existing target;
// - a copy keeps the owner and group where the process may set them, and
//   copies a symbolic link as the link;
// - a symbolic link is listed as a link and never as a folder, so tree
//   operations treat it as one entry and never walk through it;
// - an open folder is a descriptor, and the names in it are reached
//   through it (openat and its kin), never through its path again.
class PosixFileSystem : public FileSystem {
 public:
  std::string FullPath(const std::string& path) override;
  std::string VolumeRoot(const std::string& path) override;
  DriveType GetDriveType(const std::string& root) override;
  bool GetDiskFreeSpace(const std::string& folder, DiskSpace& space) override;

  bool EntryExists(const std::string& path, EntryKind kind) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) override;
  bool CreateFolderTree(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;

  Handle OpenFolderIn(Handle folder, const std::string& name) override;
  void CloseFolder(Handle folder) override;
  std::optional<std::vector<FolderEntry>> ListOpenFolder(Handle folder) override;
  bool DeleteFileIn(Handle folder, const std::string& name) override;
  bool RemoveFolderIn(Handle folder, const std::string& name) override;
  bool CreateFolderIn(Handle folder, const std::string& name) override;
  bool CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                  const std::string& toName, const CopiedBytes& progress = {}) override;
  bool CopyFolderOwnership(Handle from, Handle to) override;
  bool ShareFolderWithOwnerOf(Handle folder, const std::string& file) override;

  std::uint32_t GetAttributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;

  Handle OpenExclusive(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(Handle file) override;
  void CloseFile(Handle file) override;
  Handle LockFile(const std::string& path) override;
  bool FlushFile(const std::string& path) override;
  bool OwnedByCaller(const std::string& path) override;
  bool FolderInUse(const std::string& folder) override;
  std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string& path) override;
  bool FlushFolderTree(const std::string& folder) override;
  bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) override;

  std::unique_ptr<HoldersSnapshot> SnapshotHolders() override;

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool AppendFile(const std::string& path, const std::string& bytes) override;
  SystemError LastError() override;

 private:
  // The live snapshot's view, else a fresh look.
  std::shared_ptr<const OpenFileHolders> Holders();
  // Whether another process holds the file. nameIsTheFiles: the path is no
  // link, so its last part is the file's own name.
  bool IsFileHeld(const std::string& path, bool nameIsTheFiles);
  // Whether these holders hold the file at the path (links resolved).
  bool IsFileHeld(const OpenFileHolders& holders, const std::string& path);

  // Held by the snapshots handed out; expires with the last of them.
  std::weak_ptr<const OpenFileHolders> snapshot_;
};

// The absolute, lexically normalised form of a path ("." and ".." folded,
// repeated separators merged, a trailing separator kept) against a current
// folder; links are not resolved, as Windows does not either.
std::string NormalisePath(const std::string& path, const std::string& currentFolder);

}  // namespace updater::platform
