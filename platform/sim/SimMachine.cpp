/*
 * Builds the simulated machine around a fresh temporary folder and removes that folder with it.
 * The parts share one handle source and one set of folders, and inner_ gathers them for the
 * fault-injecting wrapper that env() hands out.
 */
#include "platform/sim/SimMachine.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {
namespace fs = std::filesystem;
namespace {

std::string CreateTemporaryFolder() {
  std::random_device random;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // create_directory gives false for a folder that already exists, so a number already taken
    // leads to another try and no folder is shared.
    const fs::path folder = base / ("updater-sim-" + std::to_string(random()));
    if (fs::create_directory(folder, error)) return Utf8Of(folder);
  }
  throw std::runtime_error("cannot create a temporary folder for the simulated machine");
}

// Paths compare as the simulated Windows machine compares them.
std::string PathKey(std::string_view path) { return FoldCase(NormalPath(path)); }

}  // namespace

// files_ is not constructed yet and only its reference is passed on; it is declared before inner_,
// so it is complete when inner_ is built.
SimMachine::SimMachine() : SimMachine(files_) {}

SimMachine::SimMachine(FileSystem& files)
    : root_(CreateTemporaryFolder()), faults_(PathKey), inner_{services_,  registry_, processes_,
                                                               files,      clock_,    libraries_,
                                                               resources_, folders_} {
  folders_.SetExecutableFolder(root_);
  folders_.SetCurrentFolder(root_);
  folders_.SetWindowsFolder(PathIn("Windows"));
  folders_.SetMachineLockFolder(PathIn("Velmora Locks"));
}

SimMachine::~SimMachine() {
  // remove_all removes links themselves and never follows them out.
  std::error_code error;
  fs::remove_all(FsPath(root_), error);
}

void SimMachine::HoldWhileServiceRuns(const std::string& service, const std::string& path) {
  // The state is asked anew at each check, so the hold follows later starts and stops. The name is
  // captured by value because the function outlives this call.
  files_.HoldWhile(path, [this, service] { return services_.StateOf(service) != kServiceStopped; });
}

std::string SimMachine::PathIn(const std::string& relative) const {
  return Utf8Of((FsPath(root_) / FsPath(relative)).lexically_normal());
}

}  // namespace updater::platform::sim
