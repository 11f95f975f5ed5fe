#pragma once

// Windows refuses to open, delete or rename what another process holds; on
// Linux nothing refuses, so the updater looks for the holders itself in
// /proc: open descriptors, working folders, running executables and mapped
// files of every process it may inspect. The own process never counts, and
// processes whose entries cannot be read (other users') are passed over.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace updater::platform {

// What the other processes held at the moment of one look at /proc. A look
// reads every process's descriptors and mappings, so a walk over many files
// takes one and asks it for each file.
class OpenFileHolders {
 public:
  // Looks at every process now.
  static OpenFileHolders Take();

  // Whether another process has the file open, mapped or running. The path is
  // canonical (absolute, links resolved).
  bool HoldsFile(std::string_view canonicalFile) const;

  // Whether another process has the folder itself, or anything below it, open,
  // mapped or running, or as its working folder. The path is canonical.
  bool HoldsInside(std::string_view canonicalFolder) const;

  // Whether some held path ends in this name. False spares resolving the path
  // of a file that nothing of that name is held by, which would cost more
  // than the rest of a delete.
  bool MayHoldFileNamed(std::string_view name) const;

 private:
  std::vector<std::string> paths_;  // sorted
  std::unordered_set<std::string> names_;
};

}  // namespace updater::platform
