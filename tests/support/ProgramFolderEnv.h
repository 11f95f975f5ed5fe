#pragma once

#include <string>
#include <utility>

#include "platform/Env.h"

namespace updater::testsupport {

// The real machine, except that the running program's folder is the one
// given: the updater's code that loads the executor library from its own
// folder finds the library where the build put it.
class ProgramFolderEnv {
 public:
  explicit ProgramFolderEnv(std::string programFolder) : folders_(std::move(programFolder)) {}
  ProgramFolderEnv(const ProgramFolderEnv&) = delete;
  ProgramFolderEnv& operator=(const ProgramFolderEnv&) = delete;

  platform::Env& env() { return env_; }

 private:
  class Folders : public platform::Folders {
   public:
    explicit Folders(std::string programFolder) : programFolder_(std::move(programFolder)) {}
    std::string ExecutableFolder() override { return programFolder_; }
    std::size_t GetWindowsDirectory(std::string& folder, std::size_t size) override {
      return platform::DefaultEnv().folders.GetWindowsDirectory(folder, size);
    }
    std::string CurrentFolder() override { return platform::DefaultEnv().folders.CurrentFolder(); }
    std::string MachineLockFolder() override { return platform::DefaultEnv().folders.MachineLockFolder(); }

   private:
    std::string programFolder_;
  };

  Folders folders_;
  platform::Env& real_ = platform::DefaultEnv();
  platform::Env env_{real_.services, real_.registry,  real_.processes, real_.files,
                     real_.clock,    real_.libraries, real_.resources, folders_};
};

}  // namespace updater::testsupport
