/*
 * Builds an installed client and database on disk under the simulated machine's root, and reads
 * them back for comparison. Both constructors end in LayOut, which writes the old files, sets up
 * the registry entry, service and simulated server, then fills the machine's resources through
 * UsePackageScript. The new client files appear only when the registered self-extractor image is
 * run. Contents are short marker strings, so the expected trees and database bytes from the static
 * functions can be compared exactly with what Snapshot and Contents find.
 */
#include "tests/engine/support/SimInstallation.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/Path.h"
#include "platform/sim/SimPath.h"
#include "server/uFbService.h"
#include "tools/package/SamplePictures.h"
#include "update/PackageIntegrity.h"
#include "update/PackageManifest.h"
#include "update/uUpdate.h"

namespace updater::test {
namespace {

namespace fs = std::filesystem;
namespace sim = platform::sim;

// Used both as the FILES resource and as the image registered in LayOut, so the unpacked file and
// the program behind it share the same bytes.
constexpr const char* kSelfExtractor = "self-extracting archive of the 8.0 client";

// Binary mode keeps "\r\n" and "\n" as given, which the byte comparisons depend on. Missing parent
// folders are created and an existing file is replaced.
void Write(const std::string& path, const std::string& bytes) {
  fs::create_directories(sim::FsPath(path).parent_path());
  std::ofstream out(sim::FsPath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string Separator() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }

// The package's resources, with the window's pictures drawn once.
const std::map<std::pair<std::string, std::string>, std::string>& Package() {
  // Built on the first call and shared by later installations. The SCRIPT entry is the default
  // text; UsePackageScript takes its own argument instead.
  static const std::map<std::pair<std::string, std::string>, std::string> package = {
      {{"TEXT", "SCRIPT"}, SimInstallation::kScript},
      {{"EXEFILE", "FILES"}, kSelfExtractor},
      {{"IMAGES", "LOGOTYPE"}, package::DrawWaveBanner()},
      {{"IMAGES", "SUCCESS"}, package::DrawGreenHand()},
      {{"IMAGES", "ERRORS"}, package::DrawStopSign()},
  };
  return package;
}

}  // namespace

// The machine stays the caller's and must outlive this object, which keeps a plain pointer to it.
SimInstallation::SimInstallation(sim::SimMachine& machine, const InstallationParts& parts)
    : machine_(&machine), programFolder_(machine.PathIn("QPX/Velmora")), serviceName_(kOwnServiceName) {
  LayOut(parts);
}

// The initializers rely on the declaration order in the class: ownMachine_ comes first, so it
// exists before machine_ and programFolder_ use it, and is destroyed after firebird_, which refers
// to it.
SimInstallation::SimInstallation(const InstallationParts& parts)
    : ownMachine_(std::make_unique<sim::SimMachine>()),
      machine_(ownMachine_.get()),
      programFolder_(machine_->PathIn("QPX/Velmora")),
      serviceName_(kOwnServiceName) {
  LayOut(parts);
}

// The server part decides only about the database file; registeredServer decides about the
// registry entry, service and simulated server. Either can be set without the other.
void SimInstallation::LayOut(const InstallationParts& parts) {
  sim::SimMachine& machine = *machine_;
  fs::create_directories(sim::FsPath(programFolder_));
  if (parts.client) {
    for (const auto& [name, bytes] : OldClientTree()) Write(JoinPath(ClientFolder(), name), bytes);
  }
  if (parts.server) Write(DatabasePath(), kOldDatabase);
  // The volume the installation is on, a fixed drive with room to spare.
  machine.files().AddVolume(machine.Root(), platform::kDriveFixed,
                            {std::uint64_t{50} << 30, std::uint64_t{100} << 30, std::uint64_t{50} << 30});

  // The server the registry names, its folder and its service.
  if (parts.registeredServer) {
    const std::string firebirdRoot = machine.PathIn("Firebird") + Separator();
    fs::create_directories(sim::FsPath(firebirdRoot + "bin"));
    const auto& names = NativeServerNames();
    const std::string exe = parts.classicServer ? names.ownClassicExe : names.ownSuperExe;
    // The value is a command line, not a bare path: the arguments follow the executable's name.
    // The bin folder exists, but no executable is written into it.
    machine.registry().SetText(std::string("SYSTEM\\CurrentControlSet\\Services\\") + serviceName_,
                               "ImagePath", firebirdRoot + "bin" + Separator() + exe + " -p 3051");
    machine.services().DefineService(serviceName_, platform::kServiceRunning);
    firebird_ = std::make_unique<SimFirebird>(machine, serviceName_, DatabasePath());
  }

  // The package, with its manifest, and the self-extractor it carries.
  UsePackageScript(kScript);
  machine.processes().RegisterProgramImage(
      kSelfExtractor,
      {0, [](const platform::ProgramStart& start) {
         // Without a working folder the files land beside the started program.
         const std::string folder = start.workingFolder.empty()
                                        ? sim::Utf8Of(sim::FsPath(start.program).parent_path())
                                        : start.workingFolder;
         Write(JoinPath(folder, "Velmora.exe"), kNewClient);
         Write(JoinPath(folder, "Velmora.chm"), kNewHelp);
       }});
}

// The manifest is written from the very bytes given to the resources, so the two agree for any
// script. A resource id that Package() lacks makes at() throw.
void SimInstallation::UsePackageScript(const std::string& script) {
  // The manifest's contents are views of these bytes.
  std::vector<ResourceContent> contents;
  for (const auto& id : UpdaterPackageResources()) {
    // Both branches are existing strings, so this binds to the argument or the static map, never
    // to a temporary, and the views stay valid until WriteManifest.
    const std::string& bytes = id.type == "TEXT" && id.name == "SCRIPT" ? script
                                                                        : Package().at({id.type, id.name});
    machine_->resources().Add(id.type, id.name, bytes);
    contents.push_back({id.type, id.name, bytes});
  }
  machine_->resources().Add(kManifestType, kManifestName, WriteManifest(contents));
}

std::string SimInstallation::ClientFolder() const { return JoinPath(programFolder_, "Program"); }
std::string SimInstallation::ClientFile(const std::string& name) const {
  return JoinPath(ClientFolder(), name);
}
std::string SimInstallation::ServerFolder() const { return JoinPath(programFolder_, "DB_Data"); }
std::string SimInstallation::DatabasePath() const { return JoinPath(ServerFolder(), "Velmora.fdb"); }

SimFirebird& SimInstallation::firebird() {
  if (!firebird_) throw std::logic_error("this installation registers no Firebird server");
  return *firebird_;
}

// The stamp is taken at the moment of the call, so ask before anything advances the clock.
std::string SimInstallation::NewFolder() const {
  return JoinPath(JoinPath(programFolder_, "Tmp$" + RunTimeStamp(machine_->clock().Now())), "New");
}

// Rebuilds the expected bytes from kScript, whatever script the package carries: the old database,
// then one numbered record per statement.
std::string SimInstallation::UpdatedDatabase() {
  std::string bytes = kOldDatabase;
  std::string statement;
  int number = 0;
  for (const char c : std::string(kScript)) {
    statement += c;
    if (c != ';') continue;
    // Drops the line break left from the previous statement: the second one is gathered as
    // "\r\nEXECUTE ...;", so first is 2. The closing ";" stays in the record and guarantees a
    // match.
    const auto first = statement.find_first_not_of(" \t\r\n");
    bytes += SimFirebird::StatementRecord(++number, statement.substr(first));
    statement.clear();
  }
  return bytes;
}

TreeSnapshot SimInstallation::OldClientTree() {
  return {{"Velmora.exe", kOldClient},
          {"Velmora.chm", kOldHelp},
          {"Settings/user.ini", "[user]\r\nname=ANNA\r\n"},
          {"readme.txt", "keep me"}};
}

// Only the two files the self-extractor writes differ; the settings and readme must survive an
// update unchanged.
TreeSnapshot SimInstallation::NewClientTree() {
  TreeSnapshot tree = OldClientTree();
  tree["Velmora.exe"] = kNewClient;
  tree["Velmora.chm"] = kNewHelp;
  return tree;
}

// A missing folder gives an empty tree. Only regular files are recorded, so an empty subfolder
// leaves no trace.
TreeSnapshot SimInstallation::Snapshot(const std::string& folder) {
  TreeSnapshot tree;
  std::error_code error;
  const fs::path root = sim::FsPath(folder);
  if (!fs::is_directory(root, error)) return tree;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (!entry.is_regular_file(error)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The generic form uses "/" on every platform, matching keys such as "Settings/user.ini".
    tree[sim::Utf8Of(entry.path().lexically_relative(root).generic_u8string())] = std::string(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return tree;
}

std::string SimInstallation::Contents(const std::string& path) {
  std::ifstream in(sim::FsPath(path), std::ios::binary);
  if (!in) return "(missing)";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SimInstallation::TemporaryTrees() const {
  std::vector<std::string> trees;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sim::FsPath(programFolder_), error)) {
    const std::string name = sim::Utf8Of(entry.path().filename());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind("Tmp$", 0) == 0) trees.push_back(name);
  }
  return trees;
}

}  // namespace updater::test
