#include "update/UpdateCheck.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/Path.h"
#include "scriptexec/StatementSplitter.h"
#include "server/ServerAdmin.h"
#include "update/FolderOpenToOthers.h"
#include "update/InstallationLock.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"
#include "update/RunJournal.h"
#include "update/RunConnection.h"
#include "update/RunLibraries.h"

namespace updater {
namespace {


// The first folder or file under folder that another process holds: a
// folder that is open or some program's working folder, a file that cannot
// be opened with no sharing. The update's folder rename meets each of them;
// empty when none. The database is left out: the server holds it until the
// update has stopped the service, before the rename.
std::string FirstHeldFile(platform::FileSystem& files, const std::string& folder,
                          const std::string& database) {
  if (files.FolderInUse(folder)) return folder;
  const auto entries = files.ListFolder(folder);
  if (!entries) return folder + " (cannot be listed)";
  for (const platform::FolderEntry& entry : *entries) {
    if (entry.isLink) continue;
    const std::string path = JoinPath(folder, entry.name);
    if (entry.isFolder) {
      const std::string held = FirstHeldFile(files, path, database);
      if (!held.empty()) return held;
      continue;
    }
    if (path == database) continue;
    const platform::Handle handle = files.OpenExclusive(path);
    if (handle == platform::kNoHandle) return path;
    files.CloseFile(handle);
  }
  return {};
}

std::string FindingText(const std::exception& error) {
  if (dynamic_cast<const AbortError*>(&error)) return "refused";
  return MessageOf(error);
}

// An earlier run that died: nothing runs on the installation before the
// recovery.
CheckFinding InterruptedRunFinding(platform::Env& env, const std::string& programPath) {
  const auto state = ReadRunJournal(env, RunJournalPath(env, programPath));
  if (!state || state->closed) return {"earlier run", true, "no unfinished run"};
  return {"earlier run", false,
          "a run died after \"" + RunPhaseText(state->last) + "\" (" + state->lastTime +
              "); the recovery must run first"};
}

// Another updater at work on the installation. Where no lock file lies,
// nobody holds it, and none is made.
CheckFinding LockFinding(platform::Env& env, const std::string& programPath) {
  const std::string path = InstallationLockPath(env, programPath);
  if (env.files.FileExists(path)) {
    try {
      const InstallationLock lock(env, programPath);
    } catch (const GeneralError& error) {
      return {"lock", false, error.Message()};
    }
  }
  return {"lock", true, "no other updater works on " + programPath};
}

// The run lists the users of a super server and asks whether to cut them
// off; any other server it warns that stopping it cuts off every
// connection to it. The attachments are named for every kind: the list is
// right in every server mode.
CheckFinding UsersFinding(platform::Env& env, const RunVariables& vars, const TFBServParams& server,
                          const std::string& password, bool usersMayBeCutOff,
                          std::optional<std::vector<AttachedUser>>& attachedUsers) {
  std::vector<AttachedUser> users;
  std::string withoutMonitoring;
  try {
    GetAttachedUsers(env, vars.ClientLibrary, vars.DatabaseString, kAdministrator, password, "", users,
                     &withoutMonitoring);
  } catch (const std::exception& error) {
    return {"users", false, FindingText(error)};
  }
  attachedUsers = users;
  std::string names;
  for (const AttachedUser& user : users) {
    names += (names.empty() ? "" : "; ") + AttachedUserText(user);
  }
  std::string attached = users.empty() ? "nobody else attached"
                                       : std::to_string(users.size()) + " attached: " + names;
  if (!withoutMonitoring.empty()) attached += " (" + withoutMonitoring + ")";
  if (server.ServerKind != "SUPER") {
    return {"users", usersMayBeCutOff,
            "server kind \"" + server.ServerKind +
                "\": the update stops the server, which cuts off every connection to it; " + attached};
  }
  return {"users", users.empty() || usersMayBeCutOff, attached};
}

// The mode the server runs in: informative, since the users check is right
// in every mode. A server that cannot report it is read from its
// configuration file.
CheckFinding ServerModeCheck(platform::Env& env, const RunVariables& vars, const TFBServParams& server,
                             const std::string& password, std::optional<ServerModeFinding>& serverMode) {
  std::optional<ReportedServerMode> reported;
  std::string unreported;
  try {
    reported = GetReportedServerMode(env, vars.ClientLibrary, vars.DatabaseString, kAdministrator,
                                     password);
  } catch (const std::exception& error) {
    unreported = " (the server's own report failed: " + FindingText(error) + ")";
  }
  serverMode = FindServerMode(env, server, reported);
  return {"server mode", true, ServerModeText(*serverMode) + unreported};
}

// The listing's size: the file stays open to a running server, so it
// cannot be measured by opening it as the update does after the stop.
CheckFinding FreeSpaceFinding(platform::Env& env, const RunVariables& vars, const ProfileValues& profile) {
  const std::string databaseFile = JoinPath(vars.ServerPath, profile.DatabaseFile);
  std::uint64_t databaseBytes = 0;
  if (const auto entries = env.files.ListFolder(vars.ServerPath)) {
    for (const platform::FolderEntry& entry : *entries) {
      if (entry.name == profile.DatabaseFile) databaseBytes = entry.size;
    }
  }
  platform::DiskSpace space;
  const std::string root = env.files.VolumeRoot(vars.ServerPath);
  const auto factor = static_cast<std::uint8_t>(profile.FreeSpaceFactor);
  if (!env.files.GetDiskFreeSpace(root, space)) {
    return {"free space", false, "cannot read the free space of " + root};
  }
  return {"free space", EnoughFreeSpace(databaseBytes, space.totalFreeBytes, factor),
          std::to_string(space.totalFreeBytes >> kMebibyteShift) + " MiB free on " + root + ", " +
              std::to_string(factor) + " x " + std::to_string(databaseBytes >> kMebibyteShift) +
              " MiB of " + databaseFile + " needed"};
}

}  // namespace

bool CheckResult::Ready() const {
  return std::all_of(findings.begin(), findings.end(),
                     [](const CheckFinding& finding) { return finding.passed; });
}

CheckResult RunUpdateCheck(platform::Env& env, UpdateEngine& engine, const ProfileValues& profile,
                           const std::string& programFolderText, const std::string& password,
                           bool usersMayBeCutOff) {
  CheckResult result;
  auto& findings = result.findings;
  try {
    engine.InitUpdateVariables(programFolderText);
  } catch (const std::exception& error) {
    findings.push_back({"folder", false, FindingText(error)});
    return result;
  }
  const RunVariables& vars = engine.Variables();
  const TFBServParams& server = engine.ServerParams();
  findings.push_back(InterruptedRunFinding(env, vars.ProgramPath));
  findings.push_back(LockFinding(env, vars.ProgramPath));
  findings.push_back(FolderOpenToOthersFinding(env, vars.ProgramPath));
  std::string parts = std::string("client part ") + (vars.ClientPartFound ? "found" : "missing") +
                      ", server part " + (vars.ServerPartFound ? "found" : "missing");
  findings.push_back({"parts", vars.ClientPartFound || vars.ServerPartFound, parts});
  if (!findings.back().passed) return result;

  if (vars.ServerPartFound) {
    findings.push_back({"server", true,
                        "server kind \"" + server.ServerKind + "\", service \"" + server.ServiceName +
                            "\", database " + vars.DatabaseString});
    const std::string libraries = LibrariesProblem(env, vars);
    findings.push_back({"libraries", libraries.empty(),
                        libraries.empty()
                            ? "the script executor and " + vars.ClientLibrary + " can be loaded"
                            : libraries});
    findings.push_back(ServerModeCheck(env, vars, server, password, result.serverMode));
    findings.push_back(UsersFinding(env, vars, server, password, usersMayBeCutOff, result.attachedUsers));
    findings.push_back(FreeSpaceFinding(env, vars, profile));
  }

  try {
    const std::vector<ManifestEntry> entries = CheckPackageIntegrity(env.resources,
                                                                     UpdaterPackageResources());
    findings.push_back({"package", true, std::to_string(entries.size()) + " resources intact"});
  } catch (const std::exception& error) {
    findings.push_back({"package", false, FindingText(error)});
    return result;
  }

  try {
    const std::string script = LoadTextResource(env, "script", "TEXT");
    const scriptexec::SplitResult split = scriptexec::SplitScript(script);
    result.scriptStatements = static_cast<int>(split.statements.size());
    if (split.problem) {
      findings.push_back(
          {"script", false, "line " + std::to_string(split.problem->line) + ": " + split.problem->message});
    } else {
      findings.push_back({"script", true, std::to_string(split.statements.size()) + " statements"});
    }
  } catch (const std::exception& error) {
    findings.push_back({"script", false, FindingText(error)});
  }

  const auto snapshot = env.files.SnapshotHolders();
  const std::string held = FirstHeldFile(env.files, vars.ProgramPath,
                                         JoinPath(vars.ServerPath, profile.DatabaseFile));
  findings.push_back({"open files", held.empty(),
                      held.empty() ? "nothing holds " + vars.ProgramPath + " open"
                                   : held + " is held open by another program (a file manager "
                                            "or a shell open there holds a folder too)"});
  return result;
}

}  // namespace updater
