/*
 * Stands between a caller and a wrapped file system and lets the injector decide, call by call,
 * whether the wrapped one is reached. Failable calls go through Fails, which names the operation
 * and its absolute paths and keeps the answer in lastCallInjected_, where LastError looks to
 * choose whose reason to report. Calls that receive only a handle find their path in two maps,
 * filled on a successful open and emptied on close. Closing calls and path questions are counted
 * but cannot be failed.
 */
#include "platform/fault/FaultInjectingFileSystem.h"

#include "core/Path.h"

namespace updater::platform::fault {

// Absolute paths come from target() and not from this class's own FullPath, which would add a
// "FullPath" count to each failable call. The answer is stored before it is returned, so that a
// LastError right after the call picks the matching side.
bool FaultInjectingFileSystem::Fails(std::string_view kind, const std::string& path) {
  lastCallInjected_ = faults_.Fails(kind, {target().FullPath(path)});
  return lastCallInjected_;
}

// Both paths go to the injector in a single question, so a copy or a move is one step that can
// fail, not two.
bool FaultInjectingFileSystem::Fails(std::string_view kind, const std::string& from,
                                     const std::string& to) {
  lastCallInjected_ = faults_.Fails(kind, {target().FullPath(from), target().FullPath(to)});
  return lastCallInjected_;
}

// Neither counts nor changes the flag, so asking twice gives the same side. CloseFile and
// CloseFolder leave the flag alone too: after an injected copy failure, a caller can close its
// folders first and still get the injected reason.
SystemError FaultInjectingFileSystem::LastError() {
  return lastCallInjected_ ? faults_.LastInjectedError() : target().LastError();
}

// Passes the handle through and remembers its path for FileSize. A failed open is not recorded,
// which keeps OpenFileCount to handles that really need closing.
Handle FaultInjectingFileSystem::Opened(Handle file, const std::string& path) {
  if (file != kNoHandle) openFiles_[file] = target().FullPath(path);
  return file;
}

// Works on target() directly, so the read and the write are not counted, cannot be failed and
// leave lastCallInjected_ set for the copy. The half is rounded down: 5 bytes leave 2, and 1 byte
// leaves none. When the source cannot be read, the destination is not touched.
void FaultInjectingFileSystem::WriteHalfOf(const std::string& from, const std::string& to) {
  std::string bytes;
  if (target().ReadFile(from, bytes)) target().WriteFile(to, bytes.substr(0, bytes.size() / 2));
}

std::string FaultInjectingFileSystem::FullPath(const std::string& path) {
  faults_.Count("FullPath");
  return target().FullPath(path);
}

std::string FaultInjectingFileSystem::VolumeRoot(const std::string& path) {
  faults_.Count("VolumeRoot");
  return target().VolumeRoot(path);
}

// There is no separate error result here, so an injected failure takes the form of an unknown
// drive.
DriveType FaultInjectingFileSystem::GetDriveType(const std::string& root) {
  return Fails("GetDriveType", root) ? kDriveUnknown : target().GetDriveType(root);
}

bool FaultInjectingFileSystem::GetDiskFreeSpace(const std::string& folder, DiskSpace& space) {
  return !Fails("GetDiskFreeSpace", folder) && target().GetDiskFreeSpace(folder, space);
}

// An injected failure returns the same false as a missing entry; only LastError can tell the two
// apart.
bool FaultInjectingFileSystem::EntryExists(const std::string& path, EntryKind kind) {
  return !Fails(kind == EntryKind::File ? "FileExists" : "FolderExists", path) &&
         target().EntryExists(path, kind);
}

// Failure is nullopt and not an empty list, so a caller can distinguish an unreadable folder from
// an empty one.
std::optional<std::vector<FolderEntry>> FaultInjectingFileSystem::ListFolder(const std::string& folder) {
  if (Fails("ListFolder", folder)) return std::nullopt;
  return target().ListFolder(folder);
}

bool FaultInjectingFileSystem::CreateFolderTree(const std::string& path) {
  return !Fails("CreateFolderTree", path) && target().CreateFolderTree(path);
}

bool FaultInjectingFileSystem::DeleteFile(const std::string& path) {
  return !Fails("DeleteFile", path) && target().DeleteFile(path);
}

// Unlike CopyFile, an injected failure has no partial form: source and destination stay as they
// were.
bool FaultInjectingFileSystem::MoveFile(const std::string& from, const std::string& to) {
  if (Fails("MoveFile", from, to)) return false;
  return target().MoveFile(from, to);
}

// A handle not opened through this wrapper, or already closed, gives an empty path instead of an
// error.
std::string FaultInjectingFileSystem::PathOf(Handle folder) const {
  const auto found = openFolders_.find(folder);
  return found == openFolders_.end() ? std::string() : found->second;
}

// kWorkingFolder is handled first because it is not a handle recorded by OpenFolderIn. For a
// folder recorded as /opt/app, the name data gives /opt/app/data.
std::string FaultInjectingFileSystem::PathIn(Handle folder, const std::string& name) const {
  return folder == kWorkingFolder ? target().FullPath(name) : JoinPath(PathOf(folder), name);
}

// Records the full path only after a successful open. Nested opens build on it: the path of each
// inner folder is joined to that of the folder it was opened in.
Handle FaultInjectingFileSystem::OpenFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (Fails("OpenFolder", path)) return kNoHandle;
  const Handle inner = target().OpenFolderIn(folder, name);
  if (inner != kNoHandle) openFolders_[inner] = path;
  return inner;
}

// Counted only, so an injected failure cannot leave a folder open. The entry is dropped with the
// handle, since a system may hand out the same value again.
void FaultInjectingFileSystem::CloseFolder(Handle folder) {
  faults_.Count("CloseFolder");
  openFolders_.erase(folder);
  target().CloseFolder(folder);
}

std::optional<std::vector<FolderEntry>> FaultInjectingFileSystem::ListOpenFolder(Handle folder) {
  if (Fails("ListFolder", PathOf(folder))) return std::nullopt;
  return target().ListOpenFolder(folder);
}

bool FaultInjectingFileSystem::DeleteFileIn(Handle folder, const std::string& name) {
  return !Fails("DeleteFile", PathIn(folder, name)) && target().DeleteFileIn(folder, name);
}

bool FaultInjectingFileSystem::RemoveFolderIn(Handle folder, const std::string& name) {
  return !Fails("RemoveFolder", PathIn(folder, name)) && target().RemoveFolderIn(folder, name);
}

bool FaultInjectingFileSystem::CreateFolderIn(Handle folder, const std::string& name) {
  return !Fails("CreateFolder", PathIn(folder, name)) && target().CreateFolderIn(folder, name);
}

bool FaultInjectingFileSystem::CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                                          const std::string& toName, const CopiedBytes& progress) {
  const std::string from = PathIn(fromFolder, fromName);
  const std::string to = PathIn(toFolder, toName);
  // On an injected failure progress is not called. The partial copy goes by the full paths worked
  // out above, not through the folder handles.
  if (Fails("CopyFile", from, to)) {
    if (faults_.PartialCopyOnFailure()) WriteHalfOf(from, to);
    return false;
  }
  return target().CopyFileIn(fromFolder, fromName, toFolder, toName, progress);
}

// The injector is given the folder's path only; file goes just to the wrapped system.
bool FaultInjectingFileSystem::ShareFolderWithOwnerOf(Handle folder, const std::string& file) {
  return !Fails("ShareFolderWithOwnerOf", PathOf(folder)) && target().ShareFolderWithOwnerOf(folder, file);
}

bool FaultInjectingFileSystem::CopyFolderOwnership(Handle from, Handle to) {
  return !Fails("CopyFolderOwnership", PathOf(from), PathOf(to)) && target().CopyFolderOwnership(from, to);
}

std::uint32_t FaultInjectingFileSystem::GetAttributes(const std::string& path) {
  return Fails("GetAttributes", path) ? kInvalidAttributes : target().GetAttributes(path);
}

bool FaultInjectingFileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  return !Fails("SetAttributes", path) && target().SetAttributes(path, attributes);
}

bool FaultInjectingFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  if (Fails("CopyFile", from, to)) {
    // The destination may now hold the first half of the bytes although the call returns false, so
    // callers must not take false to mean that nothing was written.
    if (faults_.PartialCopyOnFailure()) WriteHalfOf(from, to);
    return false;
  }
  return target().CopyFile(from, to, failIfExists);
}

Handle FaultInjectingFileSystem::OpenExclusive(const std::string& path) {
  if (Fails("OpenExclusive", path)) return kNoHandle;
  return Opened(target().OpenExclusive(path), path);
}

std::optional<std::uint64_t> FaultInjectingFileSystem::FileSize(Handle file) {
  const auto open = openFiles_.find(file);
  // Asks the injector directly because the map already holds the full path. This bypasses Fails,
  // so lastCallInjected_ has to be set here by hand.
  lastCallInjected_ = faults_.Fails("FileSize", {open == openFiles_.end() ? std::string() : open->second});
  if (lastCallInjected_) return std::nullopt;
  return target().FileSize(file);
}

void FaultInjectingFileSystem::CloseFile(Handle file) {
  faults_.Count("CloseFile");
  openFiles_.erase(file);
  target().CloseFile(file);
}

// Locks share openFiles_ with exclusive opens: a lock counts in OpenFileCount until CloseFile
// releases it.
Handle FaultInjectingFileSystem::LockFile(const std::string& path) {
  if (Fails("LockFile", path)) return kNoHandle;
  return Opened(target().LockFile(path), path);
}

// Questions, not actions: nothing for a sweep to fail.
bool FaultInjectingFileSystem::OwnedByCaller(const std::string& path) {
  // The call reaches the wrapped system, so a flag left from an earlier injected failure must be
  // cleared, or LastError would report that old reason.
  lastCallInjected_ = false;
  return target().OwnedByCaller(path);
}

std::optional<FolderOpenToOthers> FaultInjectingFileSystem::NearestFolderOpenToOthers(
    const std::string& path) {
  lastCallInjected_ = false;
  return target().NearestFolderOpenToOthers(path);
}

bool FaultInjectingFileSystem::FolderInUse(const std::string& folder) {
  lastCallInjected_ = false;
  return target().FolderInUse(folder);
}

bool FaultInjectingFileSystem::FlushFile(const std::string& path) {
  return !Fails("FlushFile", path) && target().FlushFile(path);
}

bool FaultInjectingFileSystem::FlushFolderTree(const std::string& folder) {
  return !Fails("FlushFolderTree", folder) && target().FlushFolderTree(folder);
}

// Fails before the first chunk or not at all: consume is not called on an injected failure, and no
// failure is injected between chunks.
bool FaultInjectingFileSystem::ReadFileChunks(const std::string& path, ReadFrom from,
                                              const ChunkConsumer& consume) {
  return !Fails("ReadFileChunks", path) && target().ReadFileChunks(path, from, consume);
}

bool FaultInjectingFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  return !Fails("ReadFile", path) && target().ReadFile(path, bytes);
}

// An injected failure writes nothing, so earlier content of the file survives it.
bool FaultInjectingFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  return !Fails("WriteFile", path) && target().WriteFile(path, bytes);
}

bool FaultInjectingFileSystem::AppendFile(const std::string& path, const std::string& bytes) {
  return !Fails("AppendFile", path) && target().AppendFile(path, bytes);
}

}  // namespace updater::platform::fault
