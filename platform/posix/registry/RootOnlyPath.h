#pragma once

#include <string>

namespace updater::platform {

// Why a user other than root could change the file at path, or put another
// file in its place; empty when only root can. The file and every folder on
// the way to it, as written and with links resolved, must belong to root
// and be writable by neither its group nor others; a folder with the sticky
// bit may be writable by all, since nobody but root can then rename or
// remove root's entries in it. A missing file gives empty: there is nothing
// to read, and a file created later is checked when it is read.
std::string WhyOthersCanChange(const std::string& path);

}  // namespace updater::platform
