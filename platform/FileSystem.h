#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Handle.h"
#include "platform/SystemError.h"

namespace updater::platform {

// Windows file attribute bits the updater reads and writes.
inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeHidden = 0x02;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;

// Drive types as GetDriveType numbers them.
enum DriveType : std::uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdRom = 5,
  kDriveRamDisk = 6,
};

struct FolderEntry {
  std::string name;  // without the folder part
  bool isFolder = false;
  bool isLink = false;  // a symbolic link (never followed by tree operations)
  std::uint32_t attributes = 0;
  std::uint64_t size = 0;  // bytes, for a file
};

struct DiskSpace {
  std::uint64_t availableToCaller = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFreeBytes = 0;
};

// A folder in which users other than the caller may rename or remove what
// the caller keeps there, and who they are (see
// FileSystem::NearestFolderOpenToOthers).
struct FolderOpenToOthers {
  std::string folder;
  std::string owner;      // the folder's owner, when that is another user
  std::string group;      // its group, when the group may write it and is not the caller's
  bool everyone = false;  // every local user may write it
};

// One view of what other processes hold, kept for as long as this lives (see
// FileSystem::SnapshotHolders).
class HoldersSnapshot {
 public:
  virtual ~HoldersSnapshot() = default;
};

// In place of an open folder, for a call on a name in one: the name is then
// a path, absolute or relative to the working folder, as openat takes
// AT_FDCWD. No system gives this handle to an open folder.
inline constexpr Handle kWorkingFolder = ~Handle{0};

// Files and folders. Paths are UTF-8 inside the program.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The absolute form of a path, against the current folder.
  virtual std::string FullPath(const std::string& path) = 0;
  // The root of the volume that holds the path (drive root, mount point),
  // with a trailing separator.
  virtual std::string VolumeRoot(const std::string& path) = 0;
  virtual DriveType GetDriveType(const std::string& root) = 0;
  virtual bool GetDiskFreeSpace(const std::string& folder, DiskSpace& space) = 0;

  // Whether the path (a link followed) names a folder, or a file: anything
  // else that is there. One look at the entry answers both questions.
  enum class EntryKind { File, Folder };
  virtual bool EntryExists(const std::string& path, EntryKind kind) = 0;
  bool FileExists(const std::string& path) { return EntryExists(path, EntryKind::File); }
  bool FolderExists(const std::string& path) { return EntryExists(path, EntryKind::Folder); }
  // nullopt when the folder cannot be listed. "." and ".." are left out.
  virtual std::optional<std::vector<FolderEntry>> ListFolder(const std::string& folder) = 0;
  // Creates the folder closed to other users; fails when the name exists.
  bool CreateFolder(const std::string& path) { return CreateFolderIn(kWorkingFolder, path); }
  // Creates the folder with every missing parent.
  virtual bool CreateFolderTree(const std::string& path) = 0;
  // Removes an empty folder.
  bool RemoveFolder(const std::string& path) { return RemoveFolderIn(kWorkingFolder, path); }
  // Fails while another process holds the file open. Not DeleteFileIn at
  // the working folder: Windows refuses a read-only file here, which a tree
  // that goes takes with it.
  virtual bool DeleteFile(const std::string& path) = 0;
  // Renames a file or a folder; a folder rename fails while another process
  // holds a file, or its working folder, inside it.
  virtual bool MoveFile(const std::string& from, const std::string& to) = 0;
  // Whether another process has the folder itself open or as its working
  // folder: with the files held in it (OpenExclusive), what refuses a
  // rename of the folder or of any folder above it. Asked without renaming
  // anything, by a check that must agree with the rename.
  virtual bool FolderInUse(const std::string& folder) = 0;

  // Tree walks that must stay inside their tree open its top folder without
  // following a link and reach everything below through open folders, so
  // that a name swapped for a link during the walk is not followed either.
  // OpenFolder gives kNoHandle for a missing path, a file or a link (the
  // folders above the last name may be links); OpenFolderIn the same for a
  // name inside an open folder. Closed with CloseFolder.
  //
  // Every call on a name in an open folder takes kWorkingFolder in place of
  // the folder, and then a path in place of the name, with the folders on
  // the way looked up as for any path: OpenFolder, CreateFolder and
  // RemoveFolder are those calls so made, written here once.
  Handle OpenFolder(const std::string& path) { return OpenFolderIn(kWorkingFolder, path); }
  virtual Handle OpenFolderIn(Handle folder, const std::string& name) = 0;
  virtual void CloseFolder(Handle folder) = 0;
  virtual std::optional<std::vector<FolderEntry>> ListOpenFolder(Handle folder) = 0;
  // DeleteFile for a name in an open folder; a link goes as the link, and a
  // read-only file goes too.
  virtual bool DeleteFileIn(Handle folder, const std::string& name) = 0;
  // RemoveFolder for a name in an open folder (an empty folder, or a folder
  // link as the link).
  virtual bool RemoveFolderIn(Handle folder, const std::string& name) = 0;
  // Creates the folder closed to other users; fails when the name exists.
  virtual bool CreateFolderIn(Handle folder, const std::string& name) = 0;
  // Told the bytes of one file copied so far: after every further
  // kCopyProgressStep of them at most, and once more with all of them when
  // the copy is complete. A link, copied as the link, tells nothing. It must
  // not throw: the copy could not clean up after it.
  using CopiedBytes = std::function<void(std::uint64_t copied)>;
  static constexpr std::uint64_t kCopyProgressStep = std::uint64_t{4} << 20;

  // CopyFile between names in open folders, replacing the target (a
  // read-only one too), never following a link at either end.
  virtual bool CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                          const std::string& toName, const CopiedBytes& progress = {}) = 0;
  // Gives the copy of a folder its source's owner, group and mode, as far as
  // this process may give them.
  virtual bool CopyFolderOwnership(Handle from, Handle to) = 0;
  // Leaves the open folder to whoever owns the file and to this machine's
  // administrators, closed to every other user: a server that writes that
  // file may then write in the folder. On Linux the file's owner and group
  // with mode 0770; on Windows a list of its own, not inherited, granting
  // the file's owner, the administrators and the system.
  virtual bool ShareFolderWithOwnerOf(Handle folder, const std::string& file) = 0;

  virtual std::uint32_t GetAttributes(const std::string& path) = 0;
  virtual bool SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
  // Copies one file keeping its mode and times.
  virtual bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) = 0;

  // Opens a file for reading with no sharing: fails while any other process
  // holds it open. kNoHandle on failure.
  virtual Handle OpenExclusive(const std::string& path) = 0;
  virtual std::optional<std::uint64_t> FileSize(Handle file) = 0;
  virtual void CloseFile(Handle file) = 0;

  // While the returned snapshot lives, the sharing checks of DeleteFile,
  // OpenExclusive and a folder's MoveFile see what other processes held when
  // it was taken, and snapshots taken meanwhile share that view. A tree
  // operation takes one for its whole walk: where the system does not keep
  // the sharing rules itself, each check would otherwise look at every
  // process again. A file another process opens later is seen once the
  // snapshot has ended. Where the system refuses at each call (Windows),
  // there is nothing to take.
  virtual std::unique_ptr<HoldersSnapshot> SnapshotHolders() { return std::make_unique<HoldersSnapshot>(); }

  // Creates the file when missing and holds it open with an exclusive lock
  // that the system drops when the process ends, however it ends.
  // kNoHandle while any process, this one included, holds the lock
  // (LastError: held by another program). The lock file is open to this
  // program's user alone, as no other user may hold it against the
  // updater: a link at the name, or a lock file of another user, is refused
  // (LastError: access denied, naming its owner), and so is a link on the
  // way to it as WriteFile refuses one. Released with CloseFile.
  virtual Handle LockFile(const std::string& path) = 0;
  // Writes the file's data and its folder entry through to the disk, so
  // that a power cut after it leaves the file as it is now. Where the file
  // cannot be opened for writing, because another program holds it open
  // without letting others write (Firebird's Super server holds its
  // database so on Windows) or because it is read-only, Windows flushes the
  // whole volume that holds it instead, which needs administrator rights.
  virtual bool FlushFile(const std::string& path) = 0;
  // Whether the entry itself (a link is never followed, and never counts as
  // the caller's) belongs to the user this program runs as and no other
  // user may change it. What the updater reads back from its own records
  // is trusted only then.
  virtual bool OwnedByCaller(const std::string& path) = 0;
  // The folder nearest the path (the path itself, then each folder above
  // it as written, then each as its links lead) in which users other than
  // the caller may rename or remove the caller's entries: such a user could
  // swap the path, or what the caller makes in it, for something of their
  // own between two steps of a run. nullopt when there is none.
  // On Linux by each folder's owner and mode: whoever may write a folder
  // may rename any entry in it unless it has the sticky bit, which leaves
  // each entry to its owner and the folder's; and the folder's owner may
  // give themselves that right at any time. A group write counts only for
  // a group other than the caller's own, as OwnedByCaller counts it. A
  // folder missing on the way is passed over: only a user who may change
  // the folder above it could have taken it away, and that one is judged
  // too. Windows has no such rule of the folder: who may rename an entry
  // there is in the access lists of the entry and its folder, and the
  // entries the updater makes are closed to others when made
  // (CreateFolderIn, LockFile, WriteFile). The Windows layer and the
  // simulated machine judge no access list here and answer nullopt.
  virtual std::optional<FolderOpenToOthers> NearestFolderOpenToOthers(const std::string& path) = 0;
  // Writes every file and folder of the tree, and the tree's own entry in
  // the folder above it, through to the disk (links not followed), in
  // whatever way costs the system least: on Linux one syncfs of the file
  // system where that reaches the disk, else each file and folder on its
  // own, as FlushFile does; on Windows each file and folder.
  virtual bool FlushFolderTree(const std::string& folder) = 0;

  // Where ReadFileChunks takes the bytes from. Cache: wherever the system
  // has them, its cache first. Disk: what the disk holds, past the cache,
  // so that a write the disk dropped or garbled shows; read so after the
  // file was flushed, the bytes are what a power cut would leave.
  enum class ReadFrom { Cache, Disk };
  // Reads the file from start to end in pieces, handing each to consume,
  // which returns false to stop early. False when the file cannot be read
  // (a link is not followed) or consume stopped.
  using ChunkConsumer = std::function<bool(std::string_view chunk)>;
  virtual bool ReadFileChunks(const std::string& path, ReadFrom from, const ChunkConsumer& consume) = 0;

  // Whole-file reads and writes. WriteFile creates or empties the file;
  // AppendFile fails when the file does not exist. Neither follows a link
  // at the name nor writes into a file of another user or one other users
  // may change: such a name is refused (LastError: access denied, naming
  // the owner), since other users may plant it where the updater writes.
  // Nor do they, or LockFile, follow a link on the way to the name that
  // lies in or below a folder where other users may create names (on
  // Linux one of another user's, or one its group or all users may write,
  // the sticky bit notwithstanding): such a user may have put it in place
  // of a folder. The links above that, as the system's own (/lib, a /srv
  // that leads to another disk), are followed.
  virtual bool ReadFile(const std::string& path, std::string& bytes) = 0;
  virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
  virtual bool AppendFile(const std::string& path, const std::string& bytes) = 0;

  // Why the last call that failed on this thread failed, as errno or
  // GetLastError tells it: asked right after the failure, before any other
  // call of the system.
  virtual SystemError LastError() = 0;
};

}  // namespace updater::platform
