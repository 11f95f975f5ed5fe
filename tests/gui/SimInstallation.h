#pragma once
// A Velmora installation on the simulated machine, with the package that the
// window's engine checks and installs: the client part only, so that a run
// needs no database server.

#include <string>

#include "platform/Env.h"
#include "platform/sim/SimMachine.h"

namespace updater::guitest {

inline constexpr char kOldClientProgram[] = "client 7.1";
inline constexpr char kNewClientProgram[] = "client 8.0";
inline constexpr char kNewClientHelp[] = "help 8.0";

class SimInstallation {
 public:
  SimInstallation();

  platform::sim::SimMachine& machine() { return machine_; }
  platform::Env& env() { return machine_.env(); }
  // The program folder, with Program/Velmora.exe in it.
  const std::string& ProgramFolder() const { return programFolder_; }
  std::string ClientFile(const std::string& name) const;
  // Where the run puts the extracted client files.
  const std::string& NewFolder() const { return newFolder_; }
  // The file's bytes, or "(missing)".
  static std::string Contents(const std::string& path);

 private:
  platform::sim::SimMachine machine_;
  std::string programFolder_;
  std::string newFolder_;
};

}  // namespace updater::guitest
