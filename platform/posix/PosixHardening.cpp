#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/ProcessHardening.h"

namespace updater::platform {

// Not dumpable: no core file, no ptrace and no /proc/<pid>/mem or environ
// for anyone without CAP_SYS_PTRACE, even a user the process later runs a
// child as. The core limit keeps a crash from writing memory out should
// something make the process dumpable again (a change of credentials).
// The umask keeps others from writing what the process creates however it
// was started (a service or cron may hand root a umask of 0). It is not
// 077: an installer creates files and folders for other users, the
// program files they run and the folders the Firebird server user reaches
// the database through, and those take their modes from it (as do the
// files a started self-extractor writes). None of them holds the password.
void HardenProcess() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  umask(022);
}

}  // namespace updater::platform
