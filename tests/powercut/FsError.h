#pragma once

// A failed file system call, carried as its errno up to the FUSE binding,
// which answers the kernel with it.

#include <cerrno>

namespace powercut {

struct FsError {
  int code;
};

// For a call into the backing folder: its failure becomes an FsError.
inline int Checked(int result) {
  if (result < 0) throw FsError{errno};
  return result;
}

}  // namespace powercut
