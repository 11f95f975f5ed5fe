#pragma once

#include <string>

#include "platform/posix/services/ServiceRunner.h"

namespace updater::platform {

// The machine's SysV scripts: a service is an executable script of its name
// in the folder (/etc/init.d), started and stopped by "start" and "stop",
// and running while "status" exits with 0. A script tells no pending state:
// its start and stop return when the service is up or down.
class InitScriptServices : public ServiceRunner {
 public:
  explicit InitScriptServices(std::string folder);

  bool Knows(const std::string& name) override;
  ServiceStatus StatusOf(const std::string& name) override;
  bool Start(const std::string& name) override;
  bool Stop(const std::string& name) override;

 private:
  std::string ScriptOf(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

}  // namespace updater::platform
