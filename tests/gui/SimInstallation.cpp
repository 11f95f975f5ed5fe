#include "tests/gui/SimInstallation.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/Path.h"
#include "tools/package/SamplePictures.h"
#include "update/PackageManifest.h"
#include "update/uUpdate.h"

namespace updater::guitest {
namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

SimInstallation::SimInstallation() : programFolder_(machine_.PathIn("Velmora")) {
  // The simulated clock stands still, so the run's temporary tree is known.
  newFolder_ = JoinPath(
      JoinPath(programFolder_, "Tmp$" + RunTimeStamp(machine_.clock().Now())), "New");
  WriteFile(ClientFile("Velmora.exe"), kOldClientProgram);

  // The package: a script nobody runs (no server part), the client archive
  // and the window's pictures, with their manifest.
  const std::vector<std::pair<ResourceContent, std::string>> package = {
      {{"TEXT", "SCRIPT", {}}, "SELECT 1 FROM RDB$DATABASE;\r\n"},
      {{"EXEFILE", "FILES", {}}, "client files archive"},
      {{"IMAGES", "LOGOTYPE", {}}, package::DrawWaveBanner()},
      {{"IMAGES", "SUCCESS", {}}, package::DrawGreenHand()},
      {{"IMAGES", "ERRORS", {}}, package::DrawStopSign()},
  };
  std::vector<ResourceContent> contents;
  for (const auto& [resource, bytes] : package) {
    machine_.resources().Add(resource.type, resource.name, bytes);
    contents.push_back({resource.type, resource.name, bytes});
  }
  machine_.resources().Add(kManifestType, kManifestName, WriteManifest(contents));

  // The archive writes the new client files where it runs.
  const std::string newFolder = newFolder_;
  platform::sim::FakeProgram archive;
  archive.action = [newFolder](const platform::ProgramStart&) {
    WriteFile(JoinPath(newFolder, "Velmora.exe"), kNewClientProgram);
    WriteFile(JoinPath(newFolder, "Velmora.chm"), kNewClientHelp);
  };
  machine_.processes().RegisterProgram(JoinPath(newFolder, "files.exe"), archive);
}

std::string SimInstallation::ClientFile(const std::string& name) const {
  return JoinPath(JoinPath(programFolder_, "Program"), name);
}


std::string SimInstallation::Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return "(missing)";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace updater::guitest
