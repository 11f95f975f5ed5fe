#pragma once

#include <vector>

namespace updater::platform {

// The environment for a program this process starts: its own, less the
// Firebird client's credentials (ISC_USER, ISC_PASSWORD). The updater runs
// as root holding the SYSDBA password; a server or script started from here
// must not keep it where /proc/<pid>/environ shows it for the child's life.
// The pointers are into environ and null-terminated, valid until the
// environment next changes.
std::vector<char*> EnvironmentWithoutCredentials();

}  // namespace updater::platform
