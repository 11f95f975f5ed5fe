#pragma once
// The update engine: the run variables of an installation, the update run
// in its two phases (preparation, installation with rollback) and the two
// database mode commands. It knows no window; everything it shows or asks
// goes through its host.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"

#include "platform/Env.h"
#include "server/ServerAdmin.h"
#include "server/uFbService.h"
#include "update/InstallationLock.h"
#include "update/RunJournal.h"
#include "update/ServerLock.h"
#include "update/UpdateHost.h"

namespace updater {

// The paths and findings of one initialisation.
struct RunVariables {
  std::string ProgramPath;
  std::string ClientPath;
  std::string ServerPath;
  std::string TempPath;
  std::string NewPath;
  std::string OldPath;
  std::string BackupClientPath;
  std::string BackupServerPath;
  std::string BackupOtherPath;
  std::string DatabaseString;
  // The profile's client library as this run loads it: beside the updater,
  // else in the bin folder of the detected server, else the bare name for
  // the system's own search (which never looks in the current folder).
  std::string ClientLibrary;
  bool ClientPartFound = false;
  bool ServerPartFound = false;
};

// How long one long step of a run took and how much it moved.
struct PhaseTiming {
  ProgressPhase phase = ProgressPhase::Backup;
  std::uint64_t milliseconds = 0;
  std::uint64_t amount = 0;  // bytes copied, or statements run
};

// What the last run or command did, beyond how it ended: what a front end
// reports and what its exit code tells.
struct RunRecord {
  bool initialised = false;       // the run variables were filled
  bool databaseShutDown = false;  // this run put the database in shutdown
  bool liveFilesChanged = false;  // the installation began to change Program or DB_Data
  bool scriptStarted = false;     // the update script was handed to the executor
  bool installed = false;
  bool rolledBack = false;
  bool restoreComplete = false;
  bool onlineFailed = false;        // the database was left in shutdown
  bool backupDamaged = false;       // the backup no longer matched its list of files
  bool logFailed = false;           // a log line could not be written
  bool recovered = false;           // a dead run was recovered
  bool folderLeftAside = false;     // the lock check could not rename the program folder back
  std::uint64_t statementsRun = 0;  // by the executor, failed ones included
  int failedStatements = 0;
  std::vector<PhaseTiming> phases;  // backup, script, restore, as they ran
  // The other attachments the users check found; none where it did not
  // read them (no server part, a server kind that gets the stop warning).
  std::optional<std::vector<AttachedUser>> attachedUsers;
};

// What a recovery does with an installation that may be whole: ask the
// operator, restore the backup, keep the installation, or refuse naming the
// choices (a front end that cannot ask).
enum class RecoveryChoice { Ask, RestoreBackup, KeepInstalled, Refuse };

// A run on this installation died and was not recovered: nothing may run
// on it before the recovery.
class InterruptedRunError : public GeneralError {
 public:
  using GeneralError::GeneralError;
};

// "ddmmyyhhnnss" of the time.
std::string RunTimeStamp(const platform::LocalTime& time);

// The entry "Exception Message: " + message, after previous and a CR when
// previous is not empty.
std::string AddExceptionMessage(const std::string& previous, const std::string& message);

// What a run, a recovery or a command holds for its whole life: the
// installation's lock, and the engine itself, so that nothing started
// meanwhile (from a window's menu, say) changes the running one's state.
class OperationHold {
 public:
  OperationHold(bool& busy, std::unique_ptr<InstallationLock> lock) : busy_(busy), lock_(std::move(lock)) {
    busy_ = true;
  }
  ~OperationHold() { busy_ = false; }
  OperationHold(const OperationHold&) = delete;
  OperationHold& operator=(const OperationHold&) = delete;

  // From the moment the server is known, another updater's service
  // commands are kept away from it until the operation ends.
  void HoldServer(std::unique_ptr<ServerLock> server) { server_ = std::move(server); }

  // Freeing the client library waits for its own threads to end (about
  // 50 ms on Linux): loaded once for the whole operation, it is not paid
  // again by each attachment, service request and script run.
  void HoldClientLibrary(std::unique_ptr<fbclient::FbClientLibrary> library) {
    clientLibrary_ = std::move(library);
  }

 private:
  bool& busy_;
  std::unique_ptr<InstallationLock> lock_;
  std::unique_ptr<ServerLock> server_;
  std::unique_ptr<fbclient::FbClientLibrary> clientLibrary_;
};

class UpdateEngine {
 public:
  UpdateEngine(platform::Env& env, UpdateHost& host);

  // Fills the run variables and ServerParams from the program folder text;
  // reads only.
  void InitUpdateVariables(const std::string& programFolderText);

  // The update run, holding the installation's lock throughout. Returns when the update is installed; raises AbortError
  // when the operator declined, GeneralError otherwise (an empty message
  // after a complete rollback).
  void RunUpdate(const std::string& programFolderText, const std::string& password);

  // Recovers from a run that died: starts the service it left stopped,
  // restores the installation from that run's verified backup when live
  // files may have changed, brings the database online, closes the
  // journal. Logs that there is nothing to do when no run died.
  // When the journal shows every part installed but not the record that
  // confirms it, the installation is whole but may hold data entered
  // since: the choice decides between the backup and the installation.
  void RecoverInterruptedRun(const std::string& programFolderText, const std::string& password,
                             RecoveryChoice choice = RecoveryChoice::Ask);

  void RunOnlineCommand(const std::string& programFolderText, const std::string& password);
  void RunShutdownCommand(const std::string& programFolderText, const std::string& password);

  const RunVariables& Variables() const { return vars_; }
  // The server found by the last initialisation; the service commands use it.
  const TFBServParams& ServerParams() const { return serverParams_; }
  // Whether an initialisation has filled ServerParams.
  bool HasServerParams() const { return serverParamsFilled_; }
  const RunRecord& LastRun() const { return record_; }

 private:
  // A line that cannot be written never changes what the run does: the
  // first failure is kept and told when the run ends.
  void Log(const std::string& text);
  // Writes the log file through to the disk; a failure is noted as the
  // log's, as Log notes it.
  void FlushLog();
  void NoteLogFailure(const std::exception& error);
  // Logs and lets the window repaint.
  void LogAndRepaint(const std::string& text);
  DialogButton Ask(DialogKind kind, const std::string& text, std::vector<DialogButton> buttons,
                   DialogButton enter, DialogButton escape, DialogButton close);
  void CheckPackage();
  // The first half of BeginOnInstallation: the engine and the
  // installation's lock held (refused before anything changes when another
  // operation has them), and a fresh record.
  std::unique_ptr<OperationHold> HoldInstallation(const std::string& programFolderText);
  // What every run, recovery and mode command does first: the installation
  // held, the package checked when the operation installs it, the run
  // variables filled, and the server's lock held when a server part is
  // there.
  std::unique_ptr<OperationHold> BeginOnInstallation(const std::string& programFolderText,
                                                     bool checkPackage);
  // The message, followed by the log failure when a log line was lost.
  std::string WithLogFailure(const std::string& message);
  // Stops a run at a point where nothing has changed yet when the log has
  // failed: no change is made without a record of it.
  void StopIfLogFailed();
  // Raises InterruptedRunError while the journal of a dead run is open.
  void RefuseAfterInterruptedRun();
  // Records a phase boundary. A required record that cannot be written
  // fails the step; the others are written when they can.
  void Journal(RunPhase phase, bool required = false);
  // Closes the journal; false when the closing records could not be
  // written. A run that left its installation mixed, or its program folder
  // under the lock check's name, keeps its journal open, so that nothing
  // but the recovery (which puts the folder back) runs on it.
  bool CloseJournal(bool finished);
  // A rollback that could not restore every part, or found its backup
  // changed.
  bool InstallationLeftMixed() const;
  void Prepare(OperationHold& hold, const std::string& programFolderText, const std::string& password);
  void CheckAttachedUsers(const std::string& password);
  void RunServiceCycle(const std::string& password);
  // After the service's start: waits until the server accepts connections,
  // and logs it when that took a while or did not come.
  void AwaitServer(const std::string& password);
  // The installation, in the order of its steps.
  void Install(const std::string& password);
  void CheckFolderLocks();
  // Raises after removing the temporary tree again.
  void MakeTemporaryTreeAndBackup();
  void InstallParts(const std::string& password);
  // Restores what the failed step changed; returns the error the run ends with.
  GeneralError RollBack(const std::string& failure);
  void RemoveUnpackedFiles();
  // Brings the database online and records it; the server's words when it
  // cannot.
  std::optional<std::string> TryDatabaseOnline(const std::string& password);
  // Brings the database online unless the installation was left mixed.
  void CloseInstallation(const std::string& password);
  // Logs the size of the temporary trees that earlier runs left.
  void LogEarlierTemporaryTrees();
  // Records how long the phase begun at startMs took and logs it.
  void RecordPhase(ProgressPhase phase, std::uint64_t startMs, std::uint64_t amount);
  void RunScript(const std::string& password);
  // Writes the database file through to the disk. A database with forced
  // writes off leaves what the server committed in the system's cache, and
  // a journal record after it would name a state a power cut still takes.
  bool FlushDatabaseFile();
  std::string DatabaseFilePath();
  // The same after the database went online: the run's work is on the disk
  // by then, so a failure is only told.
  void FlushDatabaseFileOnline();
  void BackUpInstalledParts();
  // Writes the folder and its name in the folder above through to the disk.
  void FlushFolderEntry(const std::string& folder);
  // Raises, naming every difference, when the backup no longer matches the
  // list written when it was verified.
  void CheckBackupMatchesItsList();
  // Restores each part on its own from a backup checked just before;
  // raises naming each part that could not be restored and where its
  // backup lies.
  void RestoreInstalledParts();
  // Recovery steps.
  // Raises when the journal names anything but a temporary tree directly
  // inside this installation.
  void CheckJournalNamesThisInstallation(const JournalState& state);
  // Frees the database file that a dead run's server work may still hold.
  void FreeDatabaseFile(const std::string& password);
  // Whether to restore an installation the journal shows whole but
  // unconfirmed.
  bool RestoreUnconfirmedInstallation(RecoveryChoice choice);
  void RunModeCommand(const std::string& programFolderText, const std::string& password, bool online);

  platform::Env& env_;
  UpdateHost& host_;
  RunVariables vars_;
  TFBServParams serverParams_;
  RunRecord record_;
  bool serverParamsFilled_ = false;
  bool busy_ = false;
  std::optional<std::string> logFailure_;
  std::unique_ptr<RunJournal> journal_;
  std::string errorText_;
};

}  // namespace updater
