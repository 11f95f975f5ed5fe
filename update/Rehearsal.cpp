#include "update/Rehearsal.h"

#include <algorithm>

#include <memory>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"
#include "core/Path.h"
#include "core/Text.h"
#include "scriptexec/StatementSplitter.h"
#include "server/ScriptRunner.h"
#include "sys/FailureReason.h"
#include "update/BackupCheck.h"
#include "update/FolderOpenToOthers.h"
#include "update/FolderTrees.h"
#include "update/InstallationLock.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"
#include "update/RehearsalFolder.h"
#include "update/RunConnection.h"
#include "update/RunJournal.h"
#include "update/ScriptProgress.h"
#include "update/UpdateCheck.h"

namespace updater {
namespace {

constexpr char kBackupFile[] = "live.fbk";
// The copy lies in a folder of its own, which the disk's pace is measured
// on: the run's backup copies the database file as that copy is copied.
constexpr char kCopyFolder[] = "copy";
constexpr char kCopyFile[] = "copy.fdb";
constexpr char kDiskSample[] = "disk-sample";
constexpr char kStoppedText[] = "The rehearsal was stopped; its copy is removed, nothing else was changed.";

// Ends the rehearsal as a problem; nothing was left behind by then, or the
// caller cleans up.
struct Problem {
  std::string text;
};

// The script's progress as a run shows it, and what the rehearsal reports
// of each statement.
class RehearsalSteps : public ScriptSteps {
 public:
  RehearsalSteps(UpdateHost& host, const std::string& script, const updater::KeepGoing& keepGoing)
      : progress_(host, script), keepGoing_(keepGoing) {
    const scriptexec::SplitResult split = scriptexec::SplitScript(script);
    std::uint64_t readsVersionAt = 0;
    for (const scriptexec::Statement& statement : split.statements) {
      lines_.push_back(statement.line);
      if (gateAt_ == 0 && CallsVersionGate(statement.text)) gateAt_ = lines_.size();
      if (readsVersionAt == 0 && ReadsInstalledVersion(statement.text)) {
        readsVersionAt = lines_.size();
      }
    }
    if (gateAt_ == 0) gateAt_ = readsVersionAt;
  }

  void Start() { progress_.Start(); }
  void StatementFailed(const std::string& message) override { pendingMessage_ = message; }
  void StatementRun(std::int32_t number, bool succeeded) override {
    progress_.StatementRun(number, succeeded);
    const std::uint64_t at = number < 0 ? 0 : static_cast<std::uint64_t>(number);
    if (at == gateAt_ && gateAt_ != 0) gate_ = succeeded ? VersionGate::Passed : VersionGate::Refused;
    if (succeeded) return;
    RehearsedFailure failure;
    failure.statement = at;
    failure.line = at >= 1 && at <= lines_.size() ? lines_[at - 1] : 0;
    failure.message = pendingMessage_;
    pendingMessage_.clear();
    failures_.push_back(failure);
  }
  bool KeepGoing() override { return keepGoing_(); }

  std::uint64_t Statements() const { return progress_.Total(); }
  std::uint64_t Run() const { return progress_.Done(); }
  VersionGate Gate() const {
    if (gateAt_ == 0) return VersionGate::NotInScript;
    return gate_.value_or(VersionGate::NotReached);
  }
  const std::vector<RehearsedFailure>& Failures() const { return failures_; }

 private:
  ScriptProgress progress_;
  const updater::KeepGoing& keepGoing_;
  std::vector<std::uint32_t> lines_;
  std::uint64_t gateAt_ = 0;  // the gate's statement number, from 1
  std::optional<VersionGate> gate_;
  std::string pendingMessage_;
  std::vector<RehearsedFailure> failures_;
};

class Rehearsal {
 public:
  Rehearsal(platform::Env& env, UpdateEngine& engine, UpdateHost& host, const std::string& password,
            const KeepGoing& keepGoing, RehearsalResult& result)
      : env_(env),
        engine_(engine),
        host_(host),
        password_(password),
        keepGoing_(keepGoing),
        result_(result) {}

  void Run(const std::string& programFolderText) {
    Prepare(programFolderText);
    const std::string script = LoadTextResource(env_, "script", "TEXT");
    result_.folder = RehearsalFolderPath(env_, vars().ProgramPath);
    // Before the lock file too: a rehearsal without room writes nothing.
    CheckFreeSpace();
    const InstallationLock lock(env_, vars().ProgramPath);
    if (RemoveEarlierRehearsalFolder(env_, result_.folder)) {
      result_.earlierFolderRemoved = true;
      Log("Removed the folder an earlier rehearsal left: " + result_.folder + ".");
    }
    MakeRehearsalFolder(env_, result_.folder, DatabaseFile());
    try {
      CopyLiveDatabase();
      MeasureDisk();
      RunScript(script);
    } catch (...) {
      CleanUp();
      throw;
    }
    CleanUp();
    Estimate();
  }

 private:
  const RunVariables& vars() const { return engine_.Variables(); }
  std::string DatabaseFile() const { return JoinPath(vars().ServerPath, host_.Profile().DatabaseFile); }
  std::string InFolder(const std::string& name) const { return JoinPath(result_.folder, name); }
  std::string CopyFile() const { return JoinPath(InFolder(kCopyFolder), kCopyFile); }
  std::string CopyString() const { return DatabaseOnSameServer(vars().DatabaseString, CopyFile()); }

  void Log(const std::string& text) {
    try {
      host_.SaveExceptionToLog(text);
    } catch (const std::exception&) {
      // The report and the console still tell it; a log that fails changes
      // nothing a rehearsal does.
    }
  }

  [[noreturn]] void Stopped() { throw Problem{kStoppedText}; }
  void StopIfAsked() {
    if (!keepGoing_()) Stopped();
  }

  void Prepare(const std::string& programFolderText) {
    engine_.InitUpdateVariables(programFolderText);
    if (!vars().ServerPartFound) {
      throw Problem{"The installation " + vars().ProgramPath +
                    " has no server part: there is no script to rehearse."};
    }
    // Loaded once for the whole rehearsal: the library hooks the ending
    // signals when it loads, and a hook left behind by an unloaded copy
    // would crash the stop request that ends a rehearsal.
    clientLibrary_ = std::make_unique<fbclient::FbClientLibrary>(env_.libraries, vars().ClientLibrary);
    const auto journal = ReadRunJournal(env_, RunJournalPath(env_, vars().ProgramPath));
    if (journal && !journal->closed) {
      throw Problem{"A run died after \"" + RunPhaseText(journal->last) + "\" (" + journal->lastTime +
                    "); the recovery must run first."};
    }
    if (const std::string open = FolderOpenToOthersProblem(env_, vars().ProgramPath); !open.empty()) {
      throw Problem{open};
    }
    // The password and the server are tried before anything is written.
    std::vector<AttachedUser> users;
    GetAttachedUsers(env_, vars().ClientLibrary, vars().DatabaseString, kAdministrator, password_, "",
                     users);
    std::string names;
    for (const AttachedUser& user : users) names += (names.empty() ? "" : "; ") + AttachedUserText(user);
    Log(users.empty() ? std::string("Nobody else is attached to the database.")
                      : std::to_string(users.size()) + " attached, who keep working: " + names + ".");
    const std::vector<ManifestEntry> entries = CheckPackageIntegrity(env_.resources,
                                                                     UpdaterPackageResources());
    for (const ManifestEntry& entry : entries) {
      if (entry.name == "FILES") archiveBytes_ = entry.size;
    }
    if (const auto entries = env_.files.ListFolder(vars().ServerPath)) {
      for (const platform::FolderEntry& entry : *entries) {
        if (entry.name == host_.Profile().DatabaseFile) result_.databaseBytes = entry.size;
      }
    }
  }

  // The run's own rule, on the volume that gets the copy, with the room an
  // earlier rehearsal's folder takes counted free: it goes first.
  void CheckFreeSpace() {
    const std::string root = env_.files.VolumeRoot(result_.folder);
    const auto factor = static_cast<std::uint8_t>(host_.Profile().FreeSpaceFactor);
    platform::DiskSpace space;
    if (!env_.files.GetDiskFreeSpace(root, space)) {
      throw Problem{WithReason("Cannot read the free space of " + root + ".", env_.files.LastError())};
    }
    const std::uint64_t freeBytes = space.totalFreeBytes + FolderTreeSize(env_, result_.folder);
    if (EnoughFreeSpace(result_.databaseBytes, freeBytes, factor)) return;
    throw Problem{"Not enough free space for the rehearsal's copy: " +
                  std::to_string(freeBytes >> kMebibyteShift) + " MiB free on " + root + ", " +
                  std::to_string(factor) + " x " + std::to_string(result_.databaseBytes >> kMebibyteShift) +
                  " MiB of " + DatabaseFile() + " needed. Nothing was written."};
  }

  // Asked while the server works: tells the size of the file it writes and
  // passes a stop request on.
  KeepGoing Watching(ProgressPhase phase, const std::string& folder, const std::string& name) {
    return [this, phase, folder, name] {
      std::uint64_t written = 0;
      if (const auto entries = env_.files.ListFolder(folder)) {
        for (const platform::FolderEntry& entry : *entries) {
          if (entry.name == name) written = entry.size;
        }
      }
      host_.ReportProgress(phase, std::min(written, result_.databaseBytes), result_.databaseBytes);
      return keepGoing_();
    };
  }

  void CopyLiveDatabase() {
    const std::string backup = InFolder(kBackupFile);
    Log("The server backs the live database up into " + backup + ", while its users work on.");
    std::uint64_t start = env_.clock.MonotonicMs();
    bool whole = BackUpDatabaseOnline(env_, vars().ClientLibrary, vars().DatabaseString, kAdministrator,
                                      password_, backup,
                                      Watching(ProgressPhase::Backup, result_.folder, kBackupFile));
    host_.EndProgress(ProgressPhase::Backup);
    if (!whole) Stopped();
    result_.copyBackupMs = env_.clock.MonotonicMs() - start;
    Log("Backed up in " + DurationText(result_.copyBackupMs) + ".");

    Log("The server restores the backup into the copy " + CopyFile() + ".");
    MakeRehearsalFolder(env_, InFolder(kCopyFolder), DatabaseFile());
    start = env_.clock.MonotonicMs();
    restoreBegun_ = true;
    whole = RestoreDatabaseCopy(env_, vars().ClientLibrary, CopyString(), kAdministrator, password_, backup,
                                Watching(ProgressPhase::Restore, InFolder(kCopyFolder), kCopyFile));
    host_.EndProgress(ProgressPhase::Restore);
    if (!whole) Stopped();
    result_.copyRestoreMs = env_.clock.MonotonicMs() - start;
    Log("Restored in " + DurationText(result_.copyRestoreMs) + ".");
  }

  // This disk's pace for the backup: the copy's database, about as large
  // as the live one, copied, written through and checked from the disk, as
  // a run's backup copies the database. Its fixed costs (the flushes) then
  // weigh as they do in the run, which a small sample would overstate.
  void MeasureDisk() {
    StopIfAsked();
    // The backup file has served; its room goes to the sample.
    if (!env_.files.DeleteFile(InFolder(kBackupFile))) {
      throw GeneralError(
          WithReason("Cannot delete the backup " + InFolder(kBackupFile) + ".", env_.files.LastError()));
    }
    const std::string copy = InFolder(kCopyFolder);
    const std::string sample = InFolder(kDiskSample);
    const std::uint64_t start = env_.clock.MonotonicMs();
    CopyFolderTree(env_, copy, sample);
    VerifyFolderCopy(env_, copy, sample);
    sampleMs_ = std::max<std::uint64_t>(env_.clock.MonotonicMs() - start, 1);
    sampleBytes_ = FolderTreeSize(env_, copy);
    // The script may need the room.
    DeleteFolderTree(env_, sample);
    Log("This disk made a verified copy of " + std::to_string(sampleBytes_ >> kMebibyteShift) + " MiB in " +
        DurationText(sampleMs_) + ".");
  }

  void RunScript(const std::string& script) {
    StopIfAsked();
    Log("The package's script runs on the copy.");
    RehearsalSteps steps(host_, script, keepGoing_);
    const std::uint64_t start = env_.clock.MonotonicMs();
    steps.Start();
    try {
      ExecuteScriptText(env_, host_, vars().ClientLibrary, CopyString(), kAdministrator,
                        kScriptCharacterSet, password_, "", script, &host_.ScriptLog(), srmReport, &steps);
    } catch (const GeneralError& error) {
      result_.scriptError = error.Message();
    }
    host_.EndProgress(ProgressPhase::Script);
    result_.scriptMs = env_.clock.MonotonicMs() - start;
    result_.statements = steps.Statements();
    result_.statementsRun = steps.Run();
    result_.failures = steps.Failures();
    result_.gate = steps.Gate();
    StopIfAsked();
    result_.scriptPassed = result_.scriptError.empty() && result_.failures.empty();
    Log(result_.scriptPassed
            ? "The script went through on the copy: " + std::to_string(result_.statementsRun) +
                  " statements in " + DurationText(result_.scriptMs) + "."
            : "The script failed on the copy after " + std::to_string(result_.statementsRun) +
                  " statements: the update would roll back.");
  }

  // The copy goes whatever happened; what cannot go is told.
  void CleanUp() {
    if (restoreBegun_) {
      try {
        DropDatabase(env_, vars().ClientLibrary, CopyString(), kAdministrator, password_);
      } catch (const std::exception&) {
        // A restore that never finished leaves no database to drop: the
        // folder's removal takes what is there.
      }
    }
    try {
      DeleteFolderTree(env_, result_.folder);
    } catch (const std::exception&) {
    }
    if (env_.files.FolderExists(result_.folder)) {
      result_.folderLeft = true;
      Log(WithReason("The rehearsal's folder " + result_.folder +
                         " could not be removed; the next rehearsal removes it.",
                     env_.files.LastError()));
    }
  }

  void Estimate() {
    EstimateInputs inputs;
    inputs.clientPart = vars().ClientPartFound;
    if (vars().ClientPartFound) inputs.installationBytes += FolderTreeSize(env_, vars().ClientPath);
    inputs.installationBytes += FolderTreeSize(env_, vars().ServerPath);
    inputs.clientBytes = archiveBytes_;
    inputs.sampleBytes = sampleBytes_;
    inputs.sampleMs = sampleMs_;
    inputs.scriptMs = result_.scriptMs;
    if (const auto journal = ReadRunJournal(env_, RunJournalPath(env_, vars().ProgramPath))) {
      inputs.waits = MeasuredRunWaits(*journal);
    }
    result_.estimate = EstimateDowntime(inputs);
    const DowntimeEstimate& e = *result_.estimate;
    Log("The update would keep the users out for about " + DurationText(e.TotalMs()) + ": shutdown " +
        DurationText(e.shutdownWaitMs) + ", service stop and start " + DurationText(e.serviceCycleMs) +
        " (" + e.serviceCycleSource + "), backup " + DurationText(e.backupMs) + ", script " +
        DurationText(e.scriptMs) + ", client copy " + DurationText(e.clientCopyMs) + ", online " +
        DurationText(e.onlineMs) + ".");
  }

  platform::Env& env_;
  UpdateEngine& engine_;
  UpdateHost& host_;
  const std::string& password_;
  const KeepGoing& keepGoing_;
  RehearsalResult& result_;
  std::unique_ptr<fbclient::FbClientLibrary> clientLibrary_;
  std::uint64_t archiveBytes_ = 0;
  std::uint64_t sampleBytes_ = 0;
  std::uint64_t sampleMs_ = 0;
  bool restoreBegun_ = false;
};

}  // namespace

const char* VersionGateName(VersionGate gate) {
  switch (gate) {
    case VersionGate::Passed: return "passed";
    case VersionGate::Refused: return "refused";
    case VersionGate::NotReached: return "not reached";
    case VersionGate::NotInScript: return "not in the script";
  }
  return "";
}

RehearsalResult RehearseUpdate(platform::Env& env, UpdateEngine& engine, UpdateHost& host,
                               const std::string& programFolderText, const std::string& password,
                               const KeepGoing& keepGoing) {
  RehearsalResult result;
  try {
    Rehearsal(env, engine, host, password, keepGoing, result).Run(programFolderText);
  } catch (const Problem& problem) {
    result.problem = problem.text;
  } catch (const std::exception& error) {
    result.problem = MessageOf(error);
    if (result.problem.empty()) result.problem = "The rehearsal could not be made.";
  }
  // A request to stop may reach a call that is waiting on the server, which
  // then fails: it was the stop all the same.
  if (!result.problem.empty() && !keepGoing()) {
    result.stopped = true;
    result.problem = kStoppedText;
  }
  if (!result.problem.empty()) {
    try {
      host.SaveExceptionToLog(result.problem);
    } catch (const std::exception&) {
    }
  }
  return result;
}

}  // namespace updater
