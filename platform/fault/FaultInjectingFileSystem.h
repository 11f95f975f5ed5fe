#pragma once

#include <map>
#include <string>

#include "platform/FileSystemWrapper.h"
#include "platform/fault/FaultInjector.h"

namespace updater::platform::fault {

// Any file system, with its calls counted and failed as the injector says.
// A failed call does not reach the wrapped one. Every call is counted, so
// every call is overridden here but for the snapshot of holders, which the
// wrapper base forwards.
class FaultInjectingFileSystem : public FileSystemWrapper {
 public:
  FaultInjectingFileSystem(FileSystem& files, FaultInjector& faults)
      : FileSystemWrapper(files), faults_(faults) {}

  // Handles opened through this wrapper and not closed yet.
  int OpenFileCount() const { return static_cast<int>(openFiles_.size()); }

  std::string FullPath(const std::string& path) override;
  std::string VolumeRoot(const std::string& path) override;
  DriveType GetDriveType(const std::string& root) override;
  bool GetDiskFreeSpace(const std::string& folder, DiskSpace& space) override;

  // Counted as FileExists or FolderExists, the question asked.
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
  std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string& path) override;
  bool FolderInUse(const std::string& folder) override;
  bool FlushFolderTree(const std::string& folder) override;
  bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) override;

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool AppendFile(const std::string& path, const std::string& bytes) override;
  // The injected reason when this wrapper failed the last failable call,
  // else the wrapped system's.
  SystemError LastError() override;

 private:
  // Whether the call fails, with its path arguments in the wrapped system's
  // absolute form.
  bool Fails(std::string_view kind, const std::string& path);
  bool Fails(std::string_view kind, const std::string& from, const std::string& to);
  Handle Opened(Handle file, const std::string& path);
  // The full path of a name in a folder opened through this wrapper, or of
  // a path at kWorkingFolder: the calls on names in open folders are
  // counted and failed under the names of their path-based kin (OpenFolder,
  // CreateFolder, ...), so that a sweep meets them the same way.
  std::string PathIn(Handle folder, const std::string& name) const;
  std::string PathOf(Handle folder) const;
  // The partial copy of an injected CopyFile failure.
  void WriteHalfOf(const std::string& from, const std::string& to);

  FaultInjector& faults_;
  std::map<Handle, std::string> openFiles_;
  std::map<Handle, std::string> openFolders_;
  bool lastCallInjected_ = false;
};

}  // namespace updater::platform::fault
