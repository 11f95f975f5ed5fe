/*
 * Acts as a Windows file system on top of the host's real one. Contents, folders and links live on
 * the host's disk, while attributes, holds by other programs, foreign owners, volumes and open
 * handles are kept in memory. Paths are first brought to one form by Normal, then checked against
 * disk and tables; a refusal goes through Refuse, which stores what LastError gives. Attributes,
 * holds and owners are keyed by the case-folded normal path, so code that looks them up must fold
 * the same way, and code that moves or removes an entry must keep its attributes in step.
 */
#include "platform/sim/SimFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/Path.h"
#include "platform/sim/SimPath.h"

namespace updater::platform::sim {
namespace fs = std::filesystem;
namespace {

// The attributes kept in memory. The folder bit is not among them, since it is read from the disk
// whenever attributes are asked for.
constexpr std::uint32_t kWindowsBits = kAttributeReadOnly | kAttributeHidden;
// 100 GiB, reported as free for folders outside every added volume.
constexpr std::uint64_t kPlentyOfSpace = std::uint64_t{100} << 30;

// Follows links, so a link to a file counts as a file. The error_code form turns a failed query
// into false instead of an exception.
bool IsFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(FsPath(path), error);
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(FsPath(path), error);
}

// Looks at the name itself without following a link, so a link whose target is gone still exists
// here, though it is neither file nor folder.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(FsPath(path), error));
}

bool ParentIsFolder(const std::string& path) { return IsFolder(Utf8Of(FsPath(path).parent_path())); }

bool WriteBytes(const std::string& path, const std::string& bytes, std::ios::openmode mode) {
  std::ofstream out(FsPath(path), std::ios::binary | mode);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test lets a failed final flush count as a failed write.
  out.close();
  return static_cast<bool>(out);
}

// The copy's bytes a step at a time, each step told once written, as a copy
// on a real disk goes.
bool WriteCopy(const std::string& path, const std::string& bytes, const FileSystem::CopiedBytes& progress) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  std::uint64_t written = 0;
  // The body runs at least once, so an empty file still reports one step, with 0 bytes. A file of
  // two and a half steps reports three times, the last time with its full size.
  do {
    const auto step = std::min<std::uint64_t>(bytes.size() - written, FileSystem::kCopyProgressStep);
    out.write(bytes.data() + written, static_cast<std::streamsize>(step));
    written += step;
    // An empty callback is skipped, and a step whose write failed is not reported.
    if (progress && out) progress(written);
  } while (out && written < bytes.size());
  out.close();
  return static_cast<bool>(out);
}

bool ReadBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Goes with ErrorKind::NotFound where a folder on the way is missing; only the text tells it from
// a missing file.
constexpr char kNoPath[] = "The system cannot find the path specified";

// What Windows says for each kind of failure.
std::string WindowsTextOf(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::NoSpace: return "There is not enough space on the disk";
    case ErrorKind::AccessDenied: return "Access is denied";
    case ErrorKind::NotFound: return "The system cannot find the file specified";
    case ErrorKind::HeldByOtherProgram:
      return "The process cannot access the file because it is being used by another process";
    case ErrorKind::Other: break;
  }
  return "The request is not supported";
}

}  // namespace

// Relative paths start at the simulated current folder. Paths must pass through here before they
// are compared or folded into a key, or two spellings of one file would be taken for two files.
std::string SimFileSystem::Normal(const std::string& path) const {
  return ResolveCase(NormalPathFrom(folders_.Current(), path));
}

// Covers other programs' holds only; this program's open handles are found by IsOwnOpen. A
// condition given to HoldWhile is asked at each check, and only when its path matches.
bool SimFileSystem::IsHeld(const std::string& normal) const {
  const std::string key = FoldCase(normal);
  return held_.count(key) > 0 ||
         std::any_of(conditionalHolds_.begin(), conditionalHolds_.end(),
                     [&](const ConditionalHold& hold) { return hold.key == key && hold.holding(); });
}

// Handles store the normal path unfolded, so it is folded here for the comparison.
bool SimFileSystem::IsOwnOpen(const std::string& normal) const {
  const std::string key = FoldCase(normal);
  return std::any_of(ownHandles_.begin(), ownHandles_.end(),
                     [&](const auto& item) { return FoldCase(item.second) == key; });
}

// Counts a hold on the folder itself as well as on anything below it, whether by another program
// or by this program's file handles. Handles from OpenFolderAt do not count.
bool SimFileSystem::HoldsInside(const std::string& normalFolder) const {
  const std::string folder = FoldCase(normalFolder);
  const auto inside = [&](const std::string& key) { return IsSameOrInside(key, folder); };
  return std::any_of(held_.begin(), held_.end(), inside) ||
         std::any_of(conditionalHolds_.begin(), conditionalHolds_.end(),
                     [&](const ConditionalHold& hold) { return inside(hold.key) && hold.holding(); }) ||
         std::any_of(ownHandles_.begin(), ownHandles_.end(),
                     [&](const auto& item) { return inside(FoldCase(item.second)); });
}

// A name without an entry has no bits set, which is why clearing attributes means erasing the
// entry.
std::uint32_t SimFileSystem::AttributesOf(const std::string& normal) const {
  const auto found = attributes_.find(FoldCase(normal));
  return found == attributes_.end() ? 0 : found->second;
}

// Returns false so that callers can write "return Refuse(...)" or "done || Refuse(...)". With no
// text given, the usual Windows text for the kind is used. Success does not clear the stored
// error, so LastError tells something only after a failure.
bool SimFileSystem::Refuse(ErrorKind kind, const char* text) {
  lastError_ = {kind, text != nullptr ? text : WindowsTextOf(kind)};
  return false;
}

// Explains a false from CanReplace and must be called only after one: a missing target is then
// taken to mean a missing parent folder. A folder, or a file that is read-only or hidden, gives
// AccessDenied unless it is also held.
bool SimFileSystem::RefuseReplacing(const std::string& normal) {
  if (!Exists(normal)) return Refuse(ErrorKind::NotFound, kNoPath);  // no folder to hold it
  return Refuse(IsHeld(normal) ? ErrorKind::HeldByOtherProgram : ErrorKind::AccessDenied);
}

// Passes a name that does not exist, so that the caller may create it. The link test looks at the
// name itself, before ownership, and each refusal has its own text.
bool SimFileSystem::AcceptOwnOrMissing(const std::string& normal) {
  std::error_code error;
  if (fs::is_symlink(FsPath(normal), error)) {
    return Refuse(ErrorKind::AccessDenied, "Access is denied: the name is a reparse point");
  }
  const auto foreign = othersOwn_.find(FoldCase(normal));
  if (foreign == othersOwn_.end()) return true;
  return Refuse(ErrorKind::AccessDenied,
                ("Access is denied: the file belongs to user " + foreign->second).c_str());
}

SystemError SimFileSystem::LastError() { return lastError_; }

// A missing target needs only its parent folder. An existing one must be a file that no other
// program holds, and a hidden file refuses just as a read-only one does.
bool SimFileSystem::CanReplace(const std::string& normal) const {
  if (!Exists(normal)) return ParentIsFolder(normal);
  return IsFile(normal) && !IsHeld(normal) && (AttributesOf(normal) & kWindowsBits) == 0;
}

// Carries stored attributes and holds along with a rename, for the name itself and everything
// below it. Moving /a to /b turns the key of /a/x into that of /b/x.
void SimFileSystem::MoveKnowledge(const std::string& fromPath, const std::string& toPath) {
  const std::string from = FoldCase(fromPath);
  const std::string to = FoldCase(toPath);
  const auto movedPath = [&](const std::string& path) { return to + path.substr(from.size()); };
  // A new map is filled because the keys of a map cannot be changed in place.
  std::map<std::string, std::uint32_t> attributes;
  for (const auto& [path, bits] : attributes_) {
    attributes[IsSameOrInside(path, from) ? movedPath(path) : path] = bits;
  }
  attributes_ = std::move(attributes);
  std::set<std::string> held;
  for (const auto& path : held_) held.insert(IsSameOrInside(path, from) ? movedPath(path) : path);
  held_ = std::move(held);
}

// Without this, a new folder of the same name would take over the attributes of the removed one
// and its contents.
void SimFileSystem::ForgetInside(const std::string& normal) {
  const std::string key = FoldCase(normal);
  std::erase_if(attributes_, [&](const auto& item) { return IsSameOrInside(item.first, key); });
}

// The longest matching root wins, so a volume mounted inside another is found first: with /d and
// /d/usb added, /d/usb/x belongs to /d/usb. An empty result means that no added volume holds the
// path.
std::string SimFileSystem::VolumeOf(const std::string& normal) const {
  std::string best;
  for (const auto& [root, volume] : volumes_) {
    if (IsSameOrInside(normal, root) && root.size() > best.size()) best = root;
  }
  return best;
}

// The path need not exist. Holds are a set, so holding a path twice is undone by one Release.
void SimFileSystem::HoldOpen(const std::string& path) { held_.insert(FoldCase(Normal(path))); }

void SimFileSystem::GiveToOtherUser(const std::string& path, const std::string& owner) {
  othersOwn_[FoldCase(Normal(path))] = owner;
}

// Ends only a hold from HoldOpen; one from HoldWhile lasts until its condition gives false.
void SimFileSystem::Release(const std::string& path) { held_.erase(FoldCase(Normal(path))); }

// The condition is kept and called by later file operations, so whatever it refers to must still
// be alive then.
void SimFileSystem::HoldWhile(const std::string& path, std::function<bool()> holding) {
  conditionalHolds_.push_back({FoldCase(Normal(path)), std::move(holding)});
}

void SimFileSystem::AddVolume(const std::string& root, DriveType type, const DiskSpace& space) {
  volumes_[Normal(root)] = {type, space};
}

// A known volume keeps its drive type; an unknown root becomes a new fixed drive.
void SimFileSystem::SetFreeSpace(const std::string& root, const DiskSpace& space) {
  const auto found = volumes_.find(Normal(root));
  if (found == volumes_.end()) {
    AddVolume(root, kDriveFixed, space);
  } else {
    found->second.space = space;
  }
}

// Works on the text alone: "a/../b" becomes "b" under the current folder, whether or not it
// exists, and letter case stays as given.
std::string SimFileSystem::FullPath(const std::string& path) {
  const fs::path given = FsPath(path);
  const fs::path full = given.is_absolute() ? given : FsPath(folders_.Current()) / given;
  return Utf8Of(full.lexically_normal());
}

std::string SimFileSystem::VolumeRoot(const std::string& path) {
  std::string root = VolumeOf(Normal(path));
  if (root.empty()) root = Utf8Of(FsPath(Normal(path)).root_path());
  // The root is given with a closing separator: /mnt/usb becomes /mnt/usb/, while / stays as it
  // is.
  if (root.back() != '/' && root.back() != '\\') {
    root += static_cast<char>(fs::path::preferred_separator);
  }
  return root;
}

// Only an exact root has a type: an added volume its own, the host's root the fixed one. A folder
// further down gives kDriveNoRootDir.
DriveType SimFileSystem::GetDriveType(const std::string& root) {
  const std::string normal = Normal(root);
  if (const auto found = volumes_.find(normal); found != volumes_.end()) return found->second.type;
  if (normal == Utf8Of(FsPath(normal).root_path())) return kDriveFixed;
  return kDriveNoRootDir;
}

bool SimFileSystem::GetDiskFreeSpace(const std::string& folder, DiskSpace& space) {
  const std::string normal = Normal(folder);
  if (!IsFolder(normal)) return Refuse(ErrorKind::NotFound);
  const std::string root = VolumeOf(normal);
  if (root.empty()) {
    // Outside the added volumes the free space is 100 GiB of a total of 200 GiB.
    space = {kPlentyOfSpace, kPlentyOfSpace * 2, kPlentyOfSpace};
  } else {
    space = volumes_.at(root).space;
  }
  return true;
}

bool SimFileSystem::EntryExists(const std::string& path, EntryKind kind) {
  const std::string normal = Normal(path);
  // IsFolder follows links, so a link to a folder counts as a folder, while a link with no target
  // falls under the other kind.
  return kind == EntryKind::Folder ? IsFolder(normal) : Exists(normal) && !IsFolder(normal);
}

std::optional<std::vector<FolderEntry>> SimFileSystem::ListFolder(const std::string& folder) {
  const std::string normal = Normal(folder);
  if (!IsFolder(normal)) {
    Refuse(ErrorKind::NotFound);
    return std::nullopt;
  }
  std::vector<FolderEntry> entries;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(FsPath(normal), error)) {
    FolderEntry entry;
    entry.name = Utf8Of(item.path().filename());
    // Asked first, so that a link is listed as a link and not by what it points to: its isFolder
    // stays false and its size is not read.
    entry.isLink = item.is_symlink(error);
    entry.isFolder = !entry.isLink && item.is_directory(error);
    entry.attributes = AttributesOf(Utf8Of(item.path())) | (entry.isFolder ? kAttributeDirectory : 0);
    if (!entry.isLink && item.is_regular_file(error)) entry.size = item.file_size(error);
    entries.push_back(std::move(entry));
  }
  if (error) {
    Refuse(ErrorKind::Other);
    return std::nullopt;
  }
  // The host lists a folder in no fixed order; sorting without regard to Latin letter case makes
  // the result repeatable.
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return UpperLatin(a.name) < UpperLatin(b.name);
  });
  return entries;
}

bool SimFileSystem::CreateFolderAt(const std::string& path) {
  const std::string normal = Normal(path);
  if (!ParentIsFolder(normal)) return Refuse(ErrorKind::NotFound, kNoPath);
  std::error_code error;
  // create_directory also gives false, with no error set, when the folder is already there, so an
  // existing folder is refused.
  return fs::create_directory(FsPath(normal), error) ||
         Refuse(ErrorKind::Other, "Cannot create a file when that file already exists");
}

bool SimFileSystem::CreateFolderTree(const std::string& path) {
  const std::string normal = Normal(path);
  std::error_code error;
  fs::create_directories(FsPath(normal), error);
  // Judged by the outcome, since create_directories returns false when there was nothing to
  // create. A folder that already exists is therefore a success, unlike in CreateFolderAt.
  return IsFolder(normal) || Refuse(ErrorKind::Other);
}

bool SimFileSystem::RemoveFolderAt(const std::string& path) {
  const std::string normal = Normal(path);
  std::error_code error;
  // IsFolder would follow a link, so the link is tested for separately and refused.
  if (!IsFolder(normal) || fs::is_symlink(FsPath(normal), error)) return Refuse(ErrorKind::NotFound);
  if (HoldsInside(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  if (!fs::remove(FsPath(normal), error)) return Refuse(ErrorKind::Other);  // not empty
  ForgetInside(normal);
  return true;
}

// The checks run from missing to folder, held and read-only, and the first that applies decides
// the error. The program's own open handle blocks deletion as another program's hold does, and a
// hidden file can be deleted.
bool SimFileSystem::DeleteFile(const std::string& path) {
  const std::string normal = Normal(path);
  if (!Exists(normal)) return Refuse(ErrorKind::NotFound);
  if (IsFolder(normal)) return Refuse(ErrorKind::AccessDenied);
  if (IsHeld(normal) || IsOwnOpen(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  if (AttributesOf(normal) & kAttributeReadOnly) return Refuse(ErrorKind::AccessDenied);
  std::error_code error;
  if (!fs::remove(FsPath(normal), error)) return Refuse(ErrorKind::Other);
  // A new file of this name must start without the old one's attributes.
  attributes_.erase(FoldCase(normal));
  return true;
}

bool SimFileSystem::MoveFile(const std::string& from, const std::string& to) {
  const std::string source = Normal(from);
  std::string target = Normal(to);
  // A new spelling of the same name renames it to that spelling.
  const bool sameName = FoldCase(source) == FoldCase(target);
  if (sameName) {
    // The last name is taken from the path before ResolveCase, which could put the existing
    // spelling back and lose the new one.
    target = Utf8Of(FsPath(target).parent_path() /
                    FsPath(NormalPathFrom(folders_.Current(), to)).filename());
  }
  if (!Exists(source)) return Refuse(ErrorKind::NotFound);
  if (!ParentIsFolder(target)) return Refuse(ErrorKind::NotFound, kNoPath);
  // An existing target is never replaced, and a folder cannot go into itself, as /a to /a/b.
  // Neither test applies to a change of spelling, where the target is the source.
  if ((Exists(target) && !sameName) || (!sameName && IsSameOrInside(FoldCase(target), FoldCase(source)))) {
    return Refuse(ErrorKind::AccessDenied);
  }
  // One held or open file anywhere below a folder is enough to stop the whole move.
  if (HoldsInside(source)) return Refuse(ErrorKind::HeldByOtherProgram);
  std::error_code error;
  if (sameName) {
    // A host whose own names ignore case (Wine) may take a new spelling as
    // no change at all: the rename goes through a name of its own.
    const fs::path step = FsPath(source + ".respelling");
    fs::rename(FsPath(source), step, error);
    if (!error) fs::rename(step, FsPath(target), error);
  } else {
    fs::rename(FsPath(source), FsPath(target), error);
  }
  if (error) return Refuse(ErrorKind::Other);
  // Runs only after the rename has succeeded, so the tables never describe a move that did not
  // happen.
  MoveKnowledge(source, target);
  return true;
}

// Joins a name to an open folder and gives an empty string when that is not allowed, which callers
// must test for. The name must be a single part: "..", "a/b" and "" are refused, so the result
// stays directly in the folder. With kWorkingFolder the name passes unchanged and may be a whole
// path.
std::string SimFileSystem::PathIn(Handle folder, const std::string& name) const {
  if (folder == kWorkingFolder) return name;
  const auto found = openFolders_.find(folder);
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     name.find_first_of("\\/") == std::string::npos;
  if (found == openFolders_.end() || !plain) return {};
  return Utf8Of(FsPath(found->second) / FsPath(name));
}

Handle SimFileSystem::OpenFolderAt(const std::string& path) {
  const std::string normal = Normal(path);
  std::error_code error;
  // Must come before IsFolder, which would follow the link and accept it.
  if (fs::is_symlink(FsPath(normal), error)) {
    Refuse(ErrorKind::Other, "The name of the file cannot be resolved by the system");
    return kNoHandle;
  }
  if (!IsFolder(normal)) {
    Refuse(ErrorKind::NotFound, kNoPath);
    return kNoHandle;
  }
  const Handle folder = handles_.Next();
  // The handle stands for the stored path; no handle of the host is kept open.
  openFolders_[folder] = normal;
  return folder;
}

Handle SimFileSystem::OpenFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) {
    Refuse(ErrorKind::Other);
    return kNoHandle;
  }
  return OpenFolderAt(path);
}

void SimFileSystem::CloseFolder(Handle folder) { openFolders_.erase(folder); }

std::optional<std::vector<FolderEntry>> SimFileSystem::ListOpenFolder(Handle folder) {
  const auto found = openFolders_.find(folder);
  if (found == openFolders_.end()) {
    Refuse(ErrorKind::Other);
    return std::nullopt;
  }
  return ListFolder(found->second);
}

bool SimFileSystem::DeleteFileIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  if (path.empty()) return Refuse(ErrorKind::Other);
  const std::string normal = Normal(path);
  // Checked before the attributes are dropped, so a file refused as held keeps its read-only bit.
  if (IsHeld(normal) || IsOwnOpen(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  // The tree is going: a read-only file goes with it.
  if (Exists(normal)) attributes_.erase(FoldCase(normal));
  return DeleteFile(path);
}

bool SimFileSystem::RemoveFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  return path.empty() ? Refuse(ErrorKind::Other) : RemoveFolderAt(path);
}

bool SimFileSystem::CreateFolderIn(Handle folder, const std::string& name) {
  const std::string path = PathIn(folder, name);
  return path.empty() ? Refuse(ErrorKind::Other) : CreateFolderAt(path);
}

bool SimFileSystem::CopyFileIn(Handle fromFolder, const std::string& fromName, Handle toFolder,
                               const std::string& toName, const CopiedBytes& progress) {
  const std::string from = PathIn(fromFolder, fromName);
  const std::string to = PathIn(toFolder, toName);
  if (from.empty() || to.empty()) return Refuse(ErrorKind::Other);
  const std::string target = Normal(to);
  std::error_code error;
  // A link at the target is replaced, never written through.
  if (fs::is_symlink(FsPath(target), error) && !fs::remove(FsPath(target), error)) {
    return Refuse(ErrorKind::AccessDenied);
  }
  // A link is copied as a link, so what it points to is not read. An existing target is deleted
  // first because copy_symlink does not replace one.
  if (fs::is_symlink(FsPath(Normal(from)), error)) {
    if (Exists(target) && !DeleteFile(to)) return false;
    fs::copy_symlink(FsPath(Normal(from)), FsPath(target), error);
    return !error || Refuse(ErrorKind::Other);
  }
  // Clears read-only and hidden, which would otherwise make CanReplace refuse. A held target keeps
  // its bits, as CopyFileTelling is going to refuse it.
  if (Exists(target) && !IsHeld(target)) attributes_.erase(FoldCase(target));
  return CopyFileTelling(from, to, false, progress);
}

// The simulated machine keeps no access lists: the folder must be open and
// the file there, and the folder then counts as this process's own.
bool SimFileSystem::ShareFolderWithOwnerOf(Handle folder, const std::string& file) {
  const auto target = openFolders_.find(folder);
  if (target == openFolders_.end()) return Refuse(ErrorKind::Other);
  if (!FileExists(file)) return Refuse(ErrorKind::NotFound);
  othersOwn_.erase(FoldCase(target->second));
  return true;
}

bool SimFileSystem::CopyFolderOwnership(Handle from, Handle to) {
  const auto source = openFolders_.find(from);
  const auto target = openFolders_.find(to);
  if (source == openFolders_.end() || target == openFolders_.end()) return Refuse(ErrorKind::Other);
  const auto owner = othersOwn_.find(FoldCase(source->second));
  // An entry in othersOwn_ is what marks a foreign owner, so a source without one adds nothing.
  if (owner != othersOwn_.end()) othersOwn_[FoldCase(target->second)] = owner->second;
  return true;
}

std::uint32_t SimFileSystem::GetAttributes(const std::string& path) {
  const std::string normal = Normal(path);
  if (!Exists(normal)) {
    Refuse(ErrorKind::NotFound);
    return kInvalidAttributes;
  }
  // A file with no stored bits gives 0; the folder bit comes from the disk.
  return AttributesOf(normal) | (IsFolder(normal) ? kAttributeDirectory : 0);
}

bool SimFileSystem::SetAttributes(const std::string& path, std::uint32_t attributes) {
  const std::string normal = Normal(path);
  if (!Exists(normal)) return Refuse(ErrorKind::NotFound);
  if (attributes & kWindowsBits) {
    // The new bits replace the old ones as a whole. Bits other than read-only and hidden are
    // accepted but not kept.
    attributes_[FoldCase(normal)] = attributes & kWindowsBits;
  } else {
    attributes_.erase(FoldCase(normal));
  }
  return true;
}

bool SimFileSystem::CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
  return CopyFileTelling(from, to, failIfExists, {});
}

bool SimFileSystem::CopyFileTelling(const std::string& from, const std::string& to, bool failIfExists,
                                    const CopiedBytes& progress) {
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  if (!IsFile(source)) return Refuse(ErrorKind::NotFound);
  if (IsHeld(source)) return Refuse(ErrorKind::HeldByOtherProgram);
  // Compared without letter case, so copying a.txt to A.txt is refused as a copy onto itself.
  if (FoldCase(source) == FoldCase(target)) return Refuse(ErrorKind::Other);
  if (failIfExists && Exists(target)) return Refuse(ErrorKind::AccessDenied);
  if (!CanReplace(target)) return RefuseReplacing(target);
  // Through the bytes: the library's copy_file takes every two files for the
  // same one under mingw (no inode numbers there).
  std::string bytes;
  // The source is read whole before the target is opened, so an unreadable source leaves the old
  // target as it was. The price is that the file must fit in memory.
  if (!ReadBytes(source, bytes) || !WriteCopy(target, bytes, progress)) return Refuse(ErrorKind::Other);
  // The copy takes the source's attributes, as CopyFileA gives them.
  if (const auto bits = AttributesOf(source)) {
    attributes_[FoldCase(target)] = bits;
  } else {
    attributes_.erase(FoldCase(target));
  }
  return true;
}

Handle SimFileSystem::OpenExclusive(const std::string& path) {
  const std::string normal = Normal(path);
  if (!IsFile(normal)) {
    Refuse(ErrorKind::NotFound);
    return kNoHandle;
  }
  // The exclusive use exists only in ownHandles_: a second open of the same file is refused until
  // CloseFile removes the entry.
  if (IsHeld(normal) || IsOwnOpen(normal)) {
    Refuse(ErrorKind::HeldByOtherProgram);
    return kNoHandle;
  }
  const Handle file = handles_.Next();
  ownHandles_[file] = normal;
  return file;
}

std::optional<std::uint64_t> SimFileSystem::FileSize(Handle file) {
  const auto found = ownHandles_.find(file);
  const std::string path = found == ownHandles_.end() ? std::string() : found->second;
  // An unknown or closed handle gives no size, and LastError is left unchanged.
  if (path.empty()) return std::nullopt;
  std::error_code error;
  const auto size = fs::file_size(FsPath(path), error);
  if (error) return std::nullopt;
  return size;
}

void SimFileSystem::CloseFile(Handle file) { ownHandles_.erase(file); }

Handle SimFileSystem::LockFile(const std::string& path) {
  const std::string normal = Normal(path);
  if (!AcceptOwnOrMissing(normal)) return kNoHandle;
  // The order matters: the file is created only when it is missing and none of the earlier tests
  // applied, so truncating cannot lose existing content. A failed creation is reported as held by
  // another program too.
  if (IsOwnOpen(normal) || IsHeld(normal) || IsFolder(normal) ||
      (!IsFile(normal) && !WriteBytes(normal, "", std::ios::trunc))) {
    Refuse(ErrorKind::HeldByOtherProgram);
    return kNoHandle;
  }
  const Handle file = handles_.Next();
  ownHandles_[file] = normal;
  return file;
}

// The simulated machine keeps no cache of its own: every read is the disk's.
bool SimFileSystem::ReadFileChunks(const std::string& path, ReadFrom, const ChunkConsumer& consume) {
  const std::string normal = Normal(path);
  std::string bytes;
  if (!IsFile(normal)) return Refuse(ErrorKind::NotFound);
  if (IsHeld(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  if (!ReadBytes(normal, bytes)) return Refuse(ErrorKind::Other);
  // The whole file arrives as one chunk, an empty file as one empty chunk. If the consumer returns
  // false, so does this call, without setting an error.
  return consume(bytes);
}

bool SimFileSystem::FlushFolderTree(const std::string& folder) {
  const std::string normal = Normal(folder);
  // Nothing is flushed here; the call succeeds for any folder that exists.
  return IsFolder(normal) || Refuse(ErrorKind::NotFound);
}

bool SimFileSystem::OwnedByCaller(const std::string& path) {
  const std::string normal = Normal(path);
  std::error_code error;
  const bool link = std::filesystem::is_symlink(FsPath(normal), error);
  // A link is never the caller's own, even when its target is, and a missing path gives false.
  return (IsFile(normal) || IsFolder(normal)) && !link && othersOwn_.count(FoldCase(normal)) == 0;
}

bool SimFileSystem::FolderInUse(const std::string& folder) {
  const std::string normal = Normal(folder);
  // Looks at a hold on the folder's own name; held files inside do not count, unlike in
  // HoldsInside.
  return IsFolder(normal) && IsHeld(normal);
}

bool SimFileSystem::FlushFile(const std::string& path) {
  const std::string normal = Normal(path);
  return IsFile(normal) || IsFolder(normal) || Refuse(ErrorKind::NotFound);
}

bool SimFileSystem::ReadFile(const std::string& path, std::string& bytes) {
  const std::string normal = Normal(path);
  if (!IsFile(normal)) return Refuse(ErrorKind::NotFound);
  // Only other programs' holds block reading; a file this program has open or locked can still be
  // read.
  if (IsHeld(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  return ReadBytes(normal, bytes) || Refuse(ErrorKind::Other);
}

bool SimFileSystem::WriteFile(const std::string& path, const std::string& bytes) {
  const std::string normal = Normal(path);
  // Comes before CanReplace so that a link or a foreign file is refused with its own text.
  if (!AcceptOwnOrMissing(normal)) return false;
  if (!CanReplace(normal)) return RefuseReplacing(normal);
  return WriteBytes(normal, bytes, std::ios::trunc) || Refuse(ErrorKind::Other);
}

bool SimFileSystem::AppendFile(const std::string& path, const std::string& bytes) {
  const std::string normal = Normal(path);
  // Appending never creates the file: a log that was removed stays an error.
  if (!AcceptOwnOrMissing(normal)) return false;
  if (!IsFile(normal)) return Refuse(ErrorKind::NotFound);
  if (IsHeld(normal)) return Refuse(ErrorKind::HeldByOtherProgram);
  // Only read-only stops an append; a hidden file can be appended to, though WriteFile would
  // refuse it.
  if (AttributesOf(normal) & kAttributeReadOnly) return Refuse(ErrorKind::AccessDenied);
  return WriteBytes(normal, bytes, std::ios::app) || Refuse(ErrorKind::Other);
}

}  // namespace updater::platform::sim
