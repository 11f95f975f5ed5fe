#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/sim/HandleSource.h"
#include "platform/sim/SimFolders.h"

namespace updater::platform::sim {

// Real files in real folders, seen the Windows way. The files exist on disk;
// the simulation adds what Linux does not have:
// - names compare ignoring letter case (Latin and Cyrillic), as on NTFS: a
//   path finds the file whatever case it is spelled in, and a new name that
//   differs from an existing one only in case names that one;
// - our own open handles (OpenExclusive, LockFile) share nothing: the file
//   cannot be deleted or moved, nor a folder that holds it;
// - the read-only and hidden attributes (kept here, not in the file modes):
//   a read-only file cannot be written, appended to or deleted, and neither
//   a read-only nor a hidden file can be overwritten by a copy or a write;
// - entries of another user: a link at the name, or a file given to
//   another user, is never locked, written or appended to;
// - files held open by other processes, and folders that are another
//   process's working folder: a held file refuses every open, delete, move
//   and copy; a folder that holds such a file or folder cannot be moved or
//   removed;
// - open folders, which refuse a link at the name opened (the sim keeps
//   their paths: it does not model a folder renamed while open);
// - drive types and free space per volume root ("/" is a fixed drive with
//   plenty of space unless a test says otherwise).
class SimFileSystem : public FileSystem {
 public:
  SimFileSystem(HandleSource& handles, SimFolders& folders) : handles_(handles), folders_(folders) {}

  // What the system does for a process that died: its open files close.
  void DropOwnHandles() { ownHandles_.clear(); }
  // Another process opens the file with no sharing (or takes the folder as
  // its working folder) until Release.
  void HoldOpen(const std::string& path);
  // The entry belongs to another user from now on (OwnedByCaller): the
  // lock and the writes refuse it, naming owner.
  void GiveToOtherUser(const std::string& path, const std::string& owner = "OFFICE\\clerk");
  void Release(const std::string& path);
  // Another process holds the file (as HoldOpen) whenever holding() says
  // so: a server holds its database while it runs. The hold stays with
  // the path, not with a file moved away from it.
  void HoldWhile(const std::string& path, std::function<bool()> holding);
  // A volume root (a folder) with its drive type and free space.
  void AddVolume(const std::string& root, DriveType type, const DiskSpace& space);
  // The free space of a volume root, added as a fixed drive when unknown.
  void SetFreeSpace(const std::string& root, const DiskSpace& space);
  // Our own open file handles.
  int OpenFileCount() const { return static_cast<int>(ownHandles_.size()); }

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
  // The simulated Windows machine keeps no rule of the folder for who
  // may rename in it (see FileSystem::NearestFolderOpenToOthers).
  std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string&) override {
    return std::nullopt;
  }
  bool FolderInUse(const std::string& folder) override;
  bool FlushFolderTree(const std::string& folder) override;
  bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) override;

  bool ReadFile(const std::string& path, std::string& bytes) override;
  bool WriteFile(const std::string& path, const std::string& bytes) override;
  bool AppendFile(const std::string& path, const std::string& bytes) override;
  // The kind of the last refusal, with the text Windows gives for it.
  SystemError LastError() override;

 private:
  struct Volume {
    DriveType type = kDriveFixed;
    DiskSpace space;
  };

  struct ConditionalHold {
    std::string key;
    std::function<bool()> holding;
  };

  // The absolute normal path as the disk spells it.
  std::string Normal(const std::string& path) const;
  // Another process holds the file open.
  bool IsHeld(const std::string& normal) const;
  // We hold the file open ourselves.
  bool IsOwnOpen(const std::string& normal) const;
  // Anyone holds a file or folder inside the folder (or the folder itself).
  bool HoldsInside(const std::string& normalFolder) const;
  std::uint32_t AttributesOf(const std::string& normal) const;
  // Refuses to create or overwrite a file the Windows way.
  bool CanReplace(const std::string& normal) const;
  // Fails the call, for LastError to tell why (in Windows' words for the
  // kind unless text gives them); false.
  bool Refuse(ErrorKind kind, const char* text = nullptr);
  // Fails a write that CanReplace refused, with its reason.
  bool RefuseReplacing(const std::string& normal);
  // Fails the lock or write of an existing entry that is not ours (another
  // user's, or a link at the name), naming why; true when it is ours or
  // missing.
  bool AcceptOwnOrMissing(const std::string& normal);
  // CopyFile, telling its bytes as CopyFileIn does.
  bool CopyFileTelling(const std::string& from, const std::string& to, bool failIfExists,
                       const CopiedBytes& progress);
  // Moves what is known about a path and everything inside it.
  void MoveKnowledge(const std::string& from, const std::string& to);
  void ForgetInside(const std::string& normal);
  std::string VolumeOf(const std::string& normal) const;
  // The path of a name inside one of our open folders, or the path given at
  // kWorkingFolder; empty for an unknown folder or a name that is not a
  // plain name.
  std::string PathIn(Handle folder, const std::string& name) const;
  // What the calls on names in open folders do once the name is a path.
  bool CreateFolderAt(const std::string& path);
  bool RemoveFolderAt(const std::string& path);
  Handle OpenFolderAt(const std::string& path);

  HandleSource& handles_;
  SimFolders& folders_;
  // Keyed by FoldCase of the normal path.
  std::map<std::string, std::uint32_t> attributes_;
  std::set<std::string> held_;
  // The owner's name of each entry another user owns.
  std::map<std::string, std::string> othersOwn_;
  std::vector<ConditionalHold> conditionalHolds_;
  std::map<Handle, std::string> ownHandles_;
  // Open folders (OpenFolder) by handle: their paths when opened.
  std::map<Handle, std::string> openFolders_;
  std::map<std::string, Volume> volumes_;
  SystemError lastError_;
};

}  // namespace updater::platform::sim
