#pragma once
// A file the updater creates takes its security from its folder, which may
// let other users change what is made inside (the root of a drive lets any
// signed-in user). Such a file would never be trusted as the caller's own
// record, so, as Linux creates such files 0644, others keep what they may
// read and lose what they may change.

#include "platform/win32/WindowsApi.h"

namespace updater::platform::win32 {

// Gives the file just created behind the handle (opened with READ_CONTROL
// and WRITE_DAC) a DACL of its own, no longer following its folder, when
// the one it got lets others change it (OpenToOthers): every entry loses
// its write-like rights unless it is for the owner, the caller, the system
// or the administrators, and the owner gets full access, as its writes
// may have come from an entry for a group. False (GetLastError tells why)
// when the security could not be read or set.
bool MakeReadOnlyToOthers(HANDLE file, PSID caller);

}  // namespace updater::platform::win32
