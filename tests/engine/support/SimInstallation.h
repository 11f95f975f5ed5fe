#pragma once

// An installed Velmora on the simulated machine, ready for an update run:
// the program folder with its client and server parts, the Firebird
// service that the registry names, the simulated server with its database,
// and the updater's package among the machine's own resources (its pictures
// real bitmaps, as the window shows them), with a self-extractor that
// writes the new client files where it is run.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "platform/sim/SimMachine.h"
#include "tests/engine/support/SimFirebird.h"

namespace updater::test {

struct InstallationParts {
  bool client = true;
  bool server = true;
  bool classicServer = false;    // the registry names the classic server
  bool registeredServer = true;  // false: no Firebird server anywhere
};

// Relative path (with "/") to bytes, of every file in a tree.
using TreeSnapshot = std::map<std::string, std::string>;

class SimInstallation {
 public:
  static constexpr const char* kNewClient = "Velmora.exe 8.0";
  static constexpr const char* kNewHelp = "Velmora.chm 8.0";
  static constexpr const char* kOldClient = "Velmora.exe 7.0";
  static constexpr const char* kOldHelp = "Velmora.chm 7.0";
  static constexpr const char* kOldDatabase = "Velmora database 7.0\n";
  // Three statements; the second is the version gate.
  static constexpr const char* kScript =
      "CREATE TABLE NEW_TABLE (ID INTEGER);\r\n"
      "EXECUTE PROCEDURE CHECK_VERSION('7.0');\r\n"
      "UPDATE VERSION_INFO SET VERSION = '8.0';\r\n";
  static constexpr int kScriptStatements = 3;

  // On the given machine.
  SimInstallation(platform::sim::SimMachine& machine, const InstallationParts& parts = {});
  // On a simulated machine of its own.
  explicit SimInstallation(const InstallationParts& parts);
  SimInstallation(const SimInstallation&) = delete;
  SimInstallation& operator=(const SimInstallation&) = delete;

  platform::sim::SimMachine& machine() { return *machine_; }
  // The package carries this script instead of kScript, its manifest
  // rewritten to match.
  void UsePackageScript(const std::string& script);
  platform::Env& env() { return machine_->env(); }

  // The folder the operator types.
  const std::string& ProgramFolder() const { return programFolder_; }
  std::string ClientFolder() const;
  std::string ClientFile(const std::string& name) const;
  std::string ServerFolder() const;
  std::string DatabasePath() const;
  const std::string& ServiceName() const { return serviceName_; }
  // The simulated server; only where the installation registers one.
  SimFirebird& firebird();
  // Where a run that starts now unpacks the new client files (the
  // simulated clock stands still).
  std::string NewFolder() const;

  // The database file's bytes after the whole script ran on the old one.
  static std::string UpdatedDatabase();
  // Program as it is before and after a complete update.
  static TreeSnapshot OldClientTree();
  static TreeSnapshot NewClientTree();

  // The tree as it is on disk now (read directly, no platform calls).
  static TreeSnapshot Snapshot(const std::string& folder);
  // A file's bytes as they are on disk now, or "(missing)".
  static std::string Contents(const std::string& path);
  // The temporary trees (Tmp$...) in the program folder.
  std::vector<std::string> TemporaryTrees() const;

 private:
  void LayOut(const InstallationParts& parts);

  std::unique_ptr<platform::sim::SimMachine> ownMachine_;
  platform::sim::SimMachine* machine_;
  std::string programFolder_;
  std::string serviceName_;
  std::unique_ptr<SimFirebird> firebird_;
};

}  // namespace updater::test
