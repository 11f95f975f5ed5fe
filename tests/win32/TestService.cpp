// A Windows service for the tests. Started by the service control manager
// it goes through start pending with rising check points, runs until told
// to stop, and goes through stop pending to stopped, so that the callers'
// waits see every state. Started as a plain program with --plain (the way
// a classic server's per-connection processes run beside the service) it
// just waits to be terminated, for ten minutes at most.

#include <cstring>

#include "platform/win32/WindowsApi.h"

namespace {

constexpr DWORD kStepMs = 150;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;

void Report(DWORD state, DWORD checkPoint, DWORD waitHint) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwCheckPoint = checkPoint;
  status.dwWaitHint = waitHint;
  SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING, 1, kStepMs);
    SetEvent(stopRequested);
  }
  return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char**) {
  statusHandle = RegisterServiceCtrlHandlerExA("", Control, nullptr);
  if (statusHandle == nullptr) return;
  for (DWORD checkPoint = 1; checkPoint <= 3; ++checkPoint) {
    Report(SERVICE_START_PENDING, checkPoint, kStepMs);
    Sleep(kStepMs);
  }
  Report(SERVICE_RUNNING, 0, 0);
  WaitForSingleObject(stopRequested, INFINITE);
  for (DWORD checkPoint = 2; checkPoint <= 3; ++checkPoint) {
    Sleep(kStepMs);
    Report(SERVICE_STOP_PENDING, checkPoint, kStepMs);
  }
  Report(SERVICE_STOPPED, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--plain") == 0) {
    Sleep(10 * 60 * 1000);
    return 0;
  }
  stopRequested = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char name[] = "";
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
