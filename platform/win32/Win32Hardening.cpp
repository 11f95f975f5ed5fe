#include "platform/ProcessHardening.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform {

// Windows already closes an elevated process to other users: its token's
// default DACL and high integrity level refuse their OpenProcess for reading
// memory, and administrators, who may debug anything, are trusted anyway.
// Files take the ACL their folder hands down; there is no umask to set. What
// is left is Windows Error Reporting: a crash would write the process's
// memory, the password with it, into a report folder. Its dumps leave the
// heap, where the password lives, out. The call is looked up, not linked:
// systems before Vista have no error reporting of this kind, and the
// program must still start there.
void HardenProcess() {
  constexpr DWORD kNoHeapInDumps = 1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
  using SetFlags = HRESULT(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return;
  const auto setFlags = reinterpret_cast<SetFlags>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "WerSetFlags")));
  if (setFlags != nullptr) setFlags(kNoHeapInDumps);
}

}  // namespace updater::platform
