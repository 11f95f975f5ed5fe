#pragma once

// Registers a copy of the test service program with the service control
// manager for the span of a test, and removes it again (stopped) after.

#include <string>

#include "tests/win32/WindowsTestSupport.h"

namespace updater::win32test {

class InstalledTestService {
 public:
  // program receives a copy of the test service; the service's command line
  // is that program in quotes, then the arguments.
  InstalledTestService(const std::string& name, const std::filesystem::path& program,
                       const std::string& arguments = "");
  ~InstalledTestService();
  InstalledTestService(const InstalledTestService&) = delete;
  InstalledTestService& operator=(const InstalledTestService&) = delete;

  const std::string& Name() const { return name_; }
  // The state the manager reports now, straight from Windows.
  DWORD State() const;

 private:
  std::string name_;
};

std::filesystem::path TestServiceProgram();

}  // namespace updater::win32test
