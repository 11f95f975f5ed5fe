#pragma once

#include <map>
#include <string>

#include "platform/FileSystem.h"

namespace updater::platform::win32 {

// Files and folders through the wide file calls, so that every name Windows
// can store comes and goes unchanged, whatever the ANSI code page holds;
// Windows' own sharing rules and attributes apply as they are. Folders this
// program creates are closed to other users (SYSTEM, Administrators and the
// owner only).
class Win32FileSystem : public FileSystem {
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
  // Who may rename an entry is in the access lists of the entry and its
  // folder, not judged here (see FileSystem::NearestFolderOpenToOthers).
  std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string&) override {
    return std::nullopt;
  }
  bool FolderInUse(const std::string& folder) override;
  bool FlushFolderTree(const std::string& folder) override;
  bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) override;

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool AppendFile(const std::string& path, const std::string& bytes) override;
  SystemError LastError() override;

 private:
  // The path of a name inside an open folder, or the path given at
  // kWorkingFolder; empty (with the error set) for an unknown folder, a
  // name that is not a plain name, or no path.
  std::string PathIn(Handle folder, const std::string& name);

  // Open folders and their paths. A folder stays open without delete
  // sharing, so that nobody can rename it or put a link in its place while
  // a walk reaches the names in it through its path.
  std::map<Handle, std::string> openFolders_;
};

}  // namespace updater::platform::win32
