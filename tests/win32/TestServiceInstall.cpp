/*
 * Gives a test a real Windows service by copying the test service program to a chosen path and
 * registering it for start on demand. Construction, state queries and removal each open the
 * service control manager and the service anew, so the service name is all that is kept between
 * them. Removal stops the service before deleting it.
 */
#include "tests/win32/TestServiceInstall.h"

#include <stdexcept>

namespace updater::win32test {
namespace {

// Closes both handles on every exit.
struct ScmHandles {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  // Null marks a handle that was never opened, so a return or throw halfway through is handled
  // too.
  ~ScmHandles() {
    if (service != nullptr) CloseServiceHandle(service);
    if (manager != nullptr) CloseServiceHandle(manager);
  }
};

}  // namespace

std::filesystem::path TestServiceProgram() { return TestProgramFolder() / L"updater_test_service.exe"; }

InstalledTestService::InstalledTestService(const std::string& name, const std::filesystem::path& program,
                                           const std::string& arguments)
    : name_(name) {
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(TestServiceProgram(), program,
                             std::filesystem::copy_options::overwrite_existing);
  ScmHandles scm;
  scm.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (scm.manager == nullptr) throw std::runtime_error("no service control manager");
  // Without the quotes a path with a space, such as "test service.exe", could be split at the
  // space.
  const std::wstring commandLine = Wide("\"" + PathUtf8(program) + "\"" +
                                        (arguments.empty() ? "" : " " + arguments));
  scm.service = CreateServiceW(scm.manager, Wide(name).c_str(), Wide(name).c_str(), SERVICE_ALL_ACCESS,
                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                               commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // A throwing constructor means the destructor never runs, so an existing service of the same
  // name is not deleted.
  if (scm.service == nullptr) {
    throw std::runtime_error("cannot create the service " + name + ": error " +
                             std::to_string(GetLastError()));
  }
}

InstalledTestService::~InstalledTestService() {
  ScmHandles scm;
  scm.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (scm.manager == nullptr) return;
  scm.service = OpenServiceW(scm.manager, Wide(name_).c_str(), SERVICE_ALL_ACCESS);
  if (scm.service == nullptr) return;
  SERVICE_STATUS status{};
  // Fails when the service is not running, and then there is nothing to wait for.
  if (ControlService(scm.service, SERVICE_CONTROL_STOP, &status)) {
    // Waits at most 100 times 50 ms, about five seconds.
    for (int i = 0;
         i < 100 && QueryServiceStatus(scm.service, &status) && status.dwCurrentState != SERVICE_STOPPED;
         ++i) {
      Sleep(50);
    }
  }
  // This only marks the service for deletion; it disappears once it is stopped and its last handle
  // is closed, which scm does on return.
  DeleteService(scm.service);
}

// Returns 0 on failure, which is none of the Windows service states, as they start at 1.
DWORD InstalledTestService::State() const {
  ScmHandles scm;
  scm.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (scm.manager == nullptr) return 0;
  scm.service = OpenServiceW(scm.manager, Wide(name_).c_str(), SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  if (scm.service == nullptr || !QueryServiceStatus(scm.service, &status)) return 0;
  return status.dwCurrentState;
}

}  // namespace updater::win32test
