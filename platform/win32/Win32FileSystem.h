#pragma once

#include "platform/FileSystem.h"

namespace updater::platform::win32 {

// Files and folders through the wide file calls, so that every name Windows
// can store comes and goes unchanged, whatever the ANSI code page holds;
// Windows' own sharing rules and attributes apply as they are.
class Win32FileSystem : public FileSystem {
 public:
  std::string FullPath(const std::string& path) override;
  std::string VolumeRoot(const std::string& path) override;
  DriveType GetDriveType(const std::string& root) override;
  bool GetDiskFreeSpace(const std::string& folder, DiskSpace& space) override;

  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) override;
  bool CreateFolder(const std::string& path) override;
  bool CreateFolderTree(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to) override;

  std::uint32_t GetAttributes(const std::string& path) override;
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override;

  Handle OpenExclusive(const std::string& path) override;
  std::optional<std::uint64_t> FileSize(Handle file) override;
  void CloseFile(Handle file) override;
  Handle LockFile(const std::string& path) override;
  bool FlushFile(const std::string& path) override;
  bool OwnedByCaller(const std::string& path) override;
  bool FlushFolderTree(const std::string& folder) override;
  bool ReadFileChunks(const std::string& path, const ChunkConsumer& consume) override;

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool AppendFile(const std::string& path, const std::string& bytes) override;
  SystemError LastError() override;
};

}  // namespace updater::platform::win32
