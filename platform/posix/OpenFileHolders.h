#pragma once

// Windows refuses to open, delete or rename what another process holds; on
// Linux nothing refuses, so the updater looks for the holders itself in
// /proc: open descriptors, working folders, running executables and mapped
// files of every process it may inspect. The own process never counts, and
// processes whose entries cannot be read (other users') are passed over.

#include <string>

namespace updater::platform {

// Whether another process has the file open, mapped or running. The path is
// canonical (absolute, links resolved).
bool IsFileInUseByOtherProcess(const std::string& canonicalFile);

// Whether another process has the folder itself, or anything below it, open,
// mapped or running, or as its working folder. The path is canonical.
bool IsFolderInUseByOtherProcess(const std::string& canonicalFolder);

}  // namespace updater::platform
