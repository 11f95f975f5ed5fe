/*
 * Forwards the virtual calls of one file system to another, passing arguments, results and handles
 * through unchanged. The non-virtual helpers of the base class are not repeated here: they run on
 * the wrapper and come back in through its virtual methods, so an override of one of those sees
 * the helper calls too. Calls the target makes on itself do not pass through the wrapper.
 */
#pragma once

#include "platform/FileSystem.h"

namespace updater::platform {

// A file system that hands every call to another one, as LevelDB's
// EnvWrapper does: a wrapper that changes a few calls (counts them, fails
// them, watches them) derives from this and overrides only those, and a
// method added to FileSystem is forwarded here once instead of in every
// wrapper.
class FileSystemWrapper : public FileSystem {
 public:
  // Keeps a reference and takes no ownership, so the target must outlive the wrapper.
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  // The file system the calls go to.
  FileSystem& target() const { return target_; }

  std::string FullPath(const std::string& path) override { return target_.FullPath(path); }
  std::string VolumeRoot(const std::string& path) override { return target_.VolumeRoot(path); }
  DriveType GetDriveType(const std::string& root) override { return target_.GetDriveType(root); }
  bool GetDiskFreeSpace(const std::string& folder, DiskSpace& space) override {
    return target_.GetDiskFreeSpace(folder, space);
  }

  // FileExists and FolderExists both end up here, told apart by kind; overriding this one method
  // covers them.
  bool EntryExists(const std::string& path, EntryKind kind) override {
    return target_.EntryExists(path, kind);
  }
  std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) override {
    return target_.ListFolder(folder);
  }
  bool CreateFolderTree(const std::string& path) override { return target_.CreateFolderTree(path); }
  bool DeleteFile(const std::string& path) override { return target_.DeleteFile(path); }
  bool MoveFile(const std::string& from, const std::string& to) override {
    return target_.MoveFile(from, to);
  }
  bool FolderInUse(const std::string& folder) override { return target_.FolderInUse(folder); }

  // OpenFolder arrives here with kWorkingFolder as the folder and the whole path as the name, so
  // an override must not assume that folder is an open handle. CreateFolder and RemoveFolder reach
  // CreateFolderIn and RemoveFolderIn the same way.
  Handle OpenFolderIn(Handle folder, const std::string& name) override {
    return target_.OpenFolderIn(folder, name);
  }
  void CloseFolder(Handle folder) override { target_.CloseFolder(folder); }
  std::optional<std::vector<FolderEntry>> ListOpenFolder(Handle folder) override {
    return target_.ListOpenFolder(folder);
  }
  // Separate from DeleteFile, which is not routed through here: a wrapper that watches every
  // deletion has to override both.
  bool DeleteFileIn(Handle folder, const std::string& name) override {
    return target_.DeleteFileIn(folder, name);
  }
  bool RemoveFolderIn(Handle folder, const std::string& name) override {
    return target_.RemoveFolderIn(folder, name);
  }
  bool CreateFolderIn(Handle folder, const std::string& name) override {
    return target_.CreateFolderIn(folder, name);
  }
  // The default for progress is repeated because C++ takes default arguments from the static type
  // of the call; without it, a call through a wrapper type could not leave progress out.
  bool CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                  const std::string& toName, const CopiedBytes& progress = {}) override {
    return target_.CopyFileIn(fromFolder, fromName, toFolder, toName, progress);
  }
  bool CopyFolderOwnership(Handle from, Handle to) override {
    return target_.CopyFolderOwnership(from, to);
  }
  bool ShareFolderWithOwnerOf(Handle folder, const std::string& file) override {
    return target_.ShareFolderWithOwnerOf(folder, file);
  }

  std::uint32_t GetAttributes(const std::string& path) override { return target_.GetAttributes(path); }
  bool SetAttributes(const std::string& path, std::uint32_t attributes) override {
    return target_.SetAttributes(path, attributes);
  }
  bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) override {
    return target_.CopyFile(from, to, failIfExists);
  }

  Handle OpenExclusive(const std::string& path) override { return target_.OpenExclusive(path); }
  std::optional<std::uint64_t> FileSize(Handle file) override { return target_.FileSize(file); }
  void CloseFile(Handle file) override { target_.CloseFile(file); }
  // The base class has a body for this method, so the compiler would not report a missing forward:
  // callers would get an empty snapshot and the target would never be asked to take one.
  std::unique_ptr<HoldersSnapshot> SnapshotHolders() override { return target_.SnapshotHolders(); }
  Handle LockFile(const std::string& path) override { return target_.LockFile(path); }
  bool FlushFile(const std::string& path) override { return target_.FlushFile(path); }
  bool OwnedByCaller(const std::string& path) override { return target_.OwnedByCaller(path); }
  std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string& path) override {
    return target_.NearestFolderOpenToOthers(path);
  }
  bool FlushFolderTree(const std::string& folder) override { return target_.FlushFolderTree(folder); }
  // The target calls consume directly, chunk by chunk, so a wrapper that wants to see or change
  // the bytes must pass on a consumer of its own.
  bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) override {
    return target_.ReadFileChunks(path, from, consume);
  }

  bool ReadFile(const std::string& path, std::string& bytes) override {
    return target_.ReadFile(path, bytes);
  }
  bool WriteFile(const std::string& path, const std::string& bytes) override {
    return target_.WriteFile(path, bytes);
  }
  bool AppendFile(const std::string& path, const std::string& bytes) override {
    return target_.AppendFile(path, bytes);
  }
  // Answers for the target's last failure. An override that fails a call itself, without asking
  // the target, needs to override this as well, or the reason reported will belong to some other
  // call.
  SystemError LastError() override { return target_.LastError(); }

 private:
  FileSystem& target_;
};

}  // namespace updater::platform
