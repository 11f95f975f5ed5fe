#pragma once

#include <map>
#include <string>

#include "platform/DynamicLibraries.h"
#include "platform/sim/HandleSource.h"

namespace updater::platform::sim {

// Libraries registered by name (compared case-insensitively) with their
// symbol tables; loading any other name fails.
class SimLibraries : public DynamicLibraries {
 public:
  SimLibraries(HandleSource& handles) : handles_(handles) {}

  void Register(const std::string& fileName, std::map<std::string, void*> symbols);
  // The library registered under one name is found under the other only.
  void Rename(const std::string& fileName, const std::string& newFileName);
  int LoadedCount() const { return static_cast<int>(loaded_.size()); }

  Handle Load(const std::string& fileName) override;
  void* Symbol(Handle library, const std::string& name) override;
  void Unload(Handle library) override;
  std::string LastError() override;

 private:
  HandleSource& handles_;
  std::map<std::string, std::map<std::string, void*>> libraries_;  // by upper-cased name
  std::map<Handle, std::string> loaded_;
  std::string lastError_;
};

}  // namespace updater::platform::sim
