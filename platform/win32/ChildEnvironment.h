#pragma once

#include <string>

namespace updater::platform::win32 {

// The environment block for a program this process starts (UTF-16, for
// CREATE_UNICODE_ENVIRONMENT): its own, less the Firebird client's
// credentials (ISC_USER, ISC_PASSWORD, named in any case as Windows
// compares them). The updater holds the SYSDBA password; a program started
// from here must not inherit it.
std::wstring EnvironmentBlockWithoutCredentials();

}  // namespace updater::platform::win32
