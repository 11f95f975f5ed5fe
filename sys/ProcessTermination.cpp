#include "core/Text.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

// The text after the last backslash or colon.
std::string FileNamePart(const std::string& executable) {
  const auto cut = executable.find_last_of("\\:");
  return cut == std::string::npos ? executable : executable.substr(cut + 1);
}

bool Matches(const std::string& executable, const std::string& wantedUpper) {
  return UpperLatin(FileNamePart(executable)) == wantedUpper || UpperLatin(executable) == wantedUpper;
}

}  // namespace

int TerminateProcessesByName(platform::Env& env, const std::string& executable) {
  const auto snapshot = env.processes.Snapshot();
  // Without a process list nothing is known to be gone; callers take -1 for
  // success, so an unreadable list counts as a failed termination.
  if (!snapshot) return 0;
  const std::string wanted = UpperLatin(executable);
  bool matched = false;
  bool allTerminated = true;
  for (const auto& entry : *snapshot) {
    if (!Matches(entry.executable, wanted)) continue;
    matched = true;
    if (!env.processes.Terminate(entry)) allTerminated = false;
  }
  if (!matched) return -1;
  return allTerminated ? 1 : 0;
}

bool SetDebugPrivilege(platform::Env& env, bool enable) {
  return env.processes.AdjustDebugPrivilege(enable);
}

}  // namespace updater
