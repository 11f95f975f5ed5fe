/*
 * Turns Ctrl+C and Ctrl+Break into a flag that Requested reads, for as long as a StopRequestWatch
 * exists.
 */
#include <atomic>

#include "platform/StopRequests.h"
#include "platform/win32/WindowsApi.h"

namespace updater::platform {
namespace {

// Atomic because Windows runs the console handler on a thread of its own.
std::atomic<bool> stopRequested{false};

BOOL WINAPI NoteStopRequest(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  stopRequested = true;
  return TRUE;
}

}  // namespace

StopRequestWatch::StopRequestWatch() {
  stopRequested = false;
  SetConsoleCtrlHandler(NoteStopRequest, TRUE);
}

StopRequestWatch::~StopRequestWatch() { SetConsoleCtrlHandler(NoteStopRequest, FALSE); }

bool StopRequestWatch::Requested() const { return stopRequested; }

}  // namespace updater::platform
