#include "platform/ProcessHardening.h"
#include "platform/win32/WindowsApi.h"

// After windows.h: the error reporting header needs its types.
#include <werapi.h>

namespace updater::platform {

// Windows already closes an elevated process to other users: its token's
// default DACL and high integrity level refuse their OpenProcess for reading
// memory, and administrators, who may debug anything, are trusted anyway.
// Files take the ACL their folder hands down; there is no umask to set. What
// is left is Windows Error Reporting: a crash would write the process's
// memory, the password with it, into a report folder. Its dumps leave the
// heap, where the password lives, out.
void HardenProcess() { WerSetFlags(WER_FAULT_REPORTING_FLAG_NOHEAP); }

}  // namespace updater::platform
