#include "tests/powercut/FuseBinding.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "tests/powercut/FsError.h"

namespace powercut {
namespace {

constexpr std::uint64_t kControlInode = std::uint64_t{1} << 62;

MountSession& Session() { return *static_cast<MountSession*>(fuse_get_context()->private_data); }

CutFileSystem& Fs() { return Session().fs; }

Handle* HandleOf(const fuse_file_info* fi) {
  if (fi == nullptr || fi->fh == 0) return nullptr;
  return Session().handles.at(fi->fh).get();
}

void OpenHandle(fuse_file_info* fi, Handle handle) {
  MountSession& session = Session();
  fi->fh = ++session.lastHandle;
  session.handles.emplace(fi->fh, std::make_unique<Handle>(std::move(handle)));
}

bool IsControl(const char* path, const fuse_file_info* fi) {
  if (const Handle* handle = HandleOf(fi)) return handle->node == nullptr;
  return path != nullptr && std::strcmp(path, (std::string("/") + kControlName).c_str()) == 0;
}

// The names the mount keeps for itself are never made, removed or renamed.
void RefuseReserved(const char* path) {
  if (path == nullptr) return;
  for (const char* name : {kControlName, kOrphansName}) {
    if (std::strcmp(path, (std::string("/") + name).c_str()) == 0) throw FsError{EPERM};
  }
}

void RefuseFrozen(CutFileSystem& fs) {
  if (fs.Frozen()) throw FsError{EIO};
}

// The node of an open handle, else of the path (with nullpath_ok, libfuse
// may give only the handle).
Node& NodeOf(CutFileSystem& fs, const char* path, const fuse_file_info* fi) {
  if (Handle* handle = HandleOf(fi)) return *handle->node;
  if (path == nullptr) throw FsError{EBADF};
  return fs.Find(path);
}

// Runs body under the file system's lock; its value, or a failure as the
// negative errno libfuse expects.
template <class Body>
int Guarded(Body body) {
  try {
    CutFileSystem& fs = Fs();
    std::lock_guard lock(fs.Mutex());
    return body(fs);
  } catch (const FsError& error) {
    return -error.code;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  }
}

// The kernel keeps a file's pages from one open to the next, as a disk file
// system's page cache does: they hold what programs wrote and serve the
// reads until they are dropped (posix_fadvise, memory pressure) or passed
// by (O_DIRECT). Only the reads that reach this file system see a write
// that the garble command changed on its way to the backing file.
void KeepCache(fuse_file_info* fi) { fi->keep_cache = 1; }

Caller CallerOf() {
  const fuse_context* context = fuse_get_context();
  return {context->uid, context->gid};
}

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // Cached pages are not dropped because a file's times changed (see
  // KeepCache): every change comes through the kernel, which keeps its
  // pages up to date itself.
  connection->want &= ~FUSE_CAP_AUTO_INVAL_DATA;
  config->use_ino = 1;      // inode numbers are the nodes' ids, stable over renames
  config->nullpath_ok = 1;  // handles outlive their names
  config->hard_remove = 1;  // an open file that is unlinked loses its name at once
  config->negative_timeout = 0;
  return fuse_get_context()->private_data;
}

void Destroy(void* data) {
  auto& fs = static_cast<MountSession*>(data)->fs;
  std::lock_guard lock(fs.Mutex());
  try {
    fs.Unmounted();
  } catch (const FsError&) {
    // Nobody is left to tell; what was written through stays.
  }
}

int GetAttributes(const char* path, struct stat* info, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (IsControl(path, fi)) {
      *info = {};
      info->st_ino = kControlInode;
      info->st_mode = S_IFREG | 0600;
      info->st_nlink = 1;
      return 0;
    }
    Node& node = NodeOf(fs, path, fi);
    // A frozen mount still lets the harness walk to its control file.
    if (!node.IsRoot()) RefuseFrozen(fs);
    *info = fs.Attributes(node);
    return 0;
  });
}

int ReadLink(const char* path, char* buffer, size_t size) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    Node& node = fs.Find(path);
    if (node.kind != NodeKind::Link) throw FsError{EINVAL};
    if (size == 0) return 0;
    const std::size_t length = std::min(size - 1, node.linkTarget.size());
    std::memcpy(buffer, node.linkTarget.data(), length);
    buffer[length] = '\0';
    return 0;
  });
}

int MakeFolder(const char* path, mode_t mode) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(path);
    fs.MakeFolder(path, mode, CallerOf());
    return 0;
  });
}

int Unlink(const char* path) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(path);
    fs.Unlink(path);
    return 0;
  });
}

int RemoveFolder(const char* path) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(path);
    fs.RemoveFolder(path);
    return 0;
  });
}

int MakeLink(const char* target, const char* path) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(path);
    fs.MakeLink(target, path, CallerOf());
    return 0;
  });
}

int Rename(const char* from, const char* to, unsigned int flags) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(from);
    RefuseReserved(to);
    fs.Rename(from, to, flags);
    return 0;
  });
}

int HardLink(const char* existing, const char* path) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(existing);
    RefuseReserved(path);
    fs.Link(existing, path);
    return 0;
  });
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    if (IsControl(path, fi)) throw FsError{EPERM};
    fs.SetPermissions(NodeOf(fs, path, fi), mode);
    return 0;
  });
}

int ChangeOwner(const char* path, uid_t owner, gid_t group, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    if (IsControl(path, fi)) throw FsError{EPERM};
    fs.SetOwner(NodeOf(fs, path, fi), owner, group);
    return 0;
  });
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    // The shell's "> control" truncates the control file: nothing to do.
    if (IsControl(path, fi)) return 0;
    RefuseFrozen(fs);
    if (size < 0) throw FsError{EINVAL};
    fs.Truncate(NodeOf(fs, path, fi), static_cast<std::uint64_t>(size));
    return 0;
  });
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    if (IsControl(path, fi)) throw FsError{EPERM};
    fs.SetTimes(NodeOf(fs, path, fi), times);
    return 0;
  });
}

int OpenFile(const char* path, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (IsControl(path, nullptr)) {
      OpenHandle(fi, {nullptr, fs.Status()});
      fi->direct_io = 1;  // its text is not its size, and changes from one open to the next
      return 0;
    }
    RefuseFrozen(fs);
    Node& node = fs.Find(path);
    if (node.kind != NodeKind::File) throw FsError{EISDIR};
    // The kernel leaves O_TRUNC to the file system (atomic_o_trunc).
    if (fi->flags & O_TRUNC) fs.Truncate(node, 0);
    fs.Opened(node);
    KeepCache(fi);
    OpenHandle(fi, {&node, {}});
    return 0;
  });
}

int CreateFile(const char* path, mode_t mode, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    RefuseReserved(path);
    Node& node = fs.MakeFile(path, mode, CallerOf());
    fs.Opened(node);
    KeepCache(fi);
    OpenHandle(fi, {&node, {}});
    return 0;
  });
}

int ReadFile(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (IsControl(path, fi)) {
      const std::string& text = HandleOf(fi)->status;
      if (static_cast<std::size_t>(offset) >= text.size()) return 0;
      const std::size_t length = std::min(size, text.size() - static_cast<std::size_t>(offset));
      std::memcpy(buffer, text.data() + offset, length);
      return static_cast<int>(length);
    }
    RefuseFrozen(fs);
    return static_cast<int>(
        fs.Read(NodeOf(fs, path, fi), buffer, size, static_cast<std::uint64_t>(offset)));
  });
}

int WriteFile(const char* path, const char* bytes, size_t size, off_t offset, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (IsControl(path, fi)) {
      const auto command = ParseCommand({bytes, size});
      if (!command) throw FsError{EINVAL};
      switch (command->kind) {
        case Command::Kind::Cut: fs.Cut(command->torn); break;
        case Command::Kind::Arm: fs.Arm(*command->arm); break;
        case Command::Kind::Sync: fs.Sync(); break;
        case Command::Kind::Garble: fs.Garble(command->path.c_str()); break;
      }
      return static_cast<int>(size);
    }
    RefuseFrozen(fs);
    fs.Write(NodeOf(fs, path, fi), bytes, size, static_cast<std::uint64_t>(offset));
    return static_cast<int>(size);
  });
}

int SpaceOf(const char*, struct statvfs* space) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    *space = fs.SpaceOf();
    return 0;
  });
}

// Handles are let go even when frozen: the processes that held them end.
int Release(const char*, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (Node* node = HandleOf(fi)->node) fs.Closed(*node);
    Session().handles.erase(fi->fh);
    return 0;
  });
}

int FlushFileData(const char* path, int, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    if (IsControl(path, fi)) return 0;
    fs.FlushFile(NodeOf(fs, path, fi));
    return 0;
  });
}

int OpenFolder(const char* path, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    Node& node = fs.Find(path);
    if (node.kind != NodeKind::Folder) throw FsError{ENOTDIR};
    fs.Opened(node);
    OpenHandle(fi, {&node, {}});
    return 0;
  });
}

int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
               fuse_readdir_flags) {
  return Guarded([&](CutFileSystem& fs) {
    RefuseFrozen(fs);
    Node& folder = NodeOf(fs, path, fi);
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const auto& [name, node] : folder.entries) {
      const struct stat info = fs.Attributes(*node);
      if (fill(buffer, name.c_str(), &info, 0, fuse_fill_dir_flags{}) != 0) throw FsError{ENOMEM};
    }
    return 0;
  });
}

int FlushFolderEntries(const char* path, int, fuse_file_info* fi) {
  return Guarded([&](CutFileSystem& fs) {
    fs.FlushFolder(NodeOf(fs, path, fi));
    return 0;
  });
}

fuse_operations MakeOperations() {
  fuse_operations operations{};
  operations.init = Init;
  operations.destroy = Destroy;
  operations.getattr = GetAttributes;
  operations.readlink = ReadLink;
  operations.mkdir = MakeFolder;
  operations.unlink = Unlink;
  operations.rmdir = RemoveFolder;
  operations.symlink = MakeLink;
  operations.rename = Rename;
  operations.link = HardLink;
  operations.chmod = ChangeMode;
  operations.chown = ChangeOwner;
  operations.truncate = Truncate;
  operations.utimens = SetTimes;
  operations.open = OpenFile;
  operations.create = CreateFile;
  operations.read = ReadFile;
  operations.write = WriteFile;
  operations.statfs = SpaceOf;
  operations.release = Release;
  operations.fsync = FlushFileData;
  operations.opendir = OpenFolder;
  operations.readdir = ReadFolder;
  operations.releasedir = Release;
  operations.fsyncdir = FlushFolderEntries;
  // No lock or flock operations: the kernel then keeps fcntl and flock
  // locks itself, which serves programs on this machine.
  return operations;
}

}  // namespace

const fuse_operations& CutFileSystemOperations() {
  static const fuse_operations operations = MakeOperations();
  return operations;
}

}  // namespace powercut
