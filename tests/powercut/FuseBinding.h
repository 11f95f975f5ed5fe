#pragma once

// libfuse's high-level operations over a CutFileSystem. The control file
// kControlName at the top takes the power switch's commands and shows its
// status.

#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "tests/powercut/CutFileSystem.h"

namespace powercut {

// What an open file or folder handle (fuse_file_info::fh) stands for.
struct Handle {
  Node* node;          // nullptr for the control file
  std::string status;  // the control file's text, taken at its open
};

// The session's private data: the file system and the handles open on it,
// kept here because a mount that ends with files still open never sees
// their release.
struct MountSession {
  CutFileSystem& fs;
  std::unordered_map<std::uint64_t, std::unique_ptr<Handle>> handles;
  std::uint64_t lastHandle = 0;
};

const fuse_operations& CutFileSystemOperations();

}  // namespace powercut
