#pragma once
// The update engine: the run variables of an installation, the update run
// in its two phases (preparation, installation with rollback) and the two
// database mode commands. It knows no window; everything it shows or asks
// goes through its host.

#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"

#include "platform/Env.h"
#include "server/uFbService.h"
#include "update/InstallationLock.h"
#include "update/RunJournal.h"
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

// What the last run or command did, beyond how it ended: what a front end
// reports and what its exit code tells.
struct RunRecord {
  bool initialised = false;      // the run variables were filled
  bool databaseShutDown = false;  // this run put the database in shutdown
  bool liveFilesChanged = false;  // the installation began to change Program or DB_Data
  bool scriptStarted = false;     // the update script was handed to the executor
  bool installed = false;
  bool rolledBack = false;
  bool restoreComplete = false;
  bool onlineFailed = false;     // the database was left in shutdown
  bool recovered = false;        // a dead run was recovered
};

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
  void RecoverInterruptedRun(const std::string& programFolderText, const std::string& password);

  void RunOnlineCommand(const std::string& programFolderText, const std::string& password);
  void RunShutdownCommand(const std::string& programFolderText, const std::string& password);

  const RunVariables& Variables() const { return vars_; }
  // The server found by the last initialisation; the service commands use it.
  const TFBServParams& ServerParams() const { return serverParams_; }
  // Whether an initialisation has filled ServerParams.
  bool HasServerParams() const { return serverParamsFilled_; }
  const RunRecord& LastRun() const { return record_; }

 private:
  void Log(const std::string& text);
  // For the steps that bring the database online: a log failure must not
  // stop them.
  void LogQuietly(const std::string& text);
  // Logs and lets the window repaint.
  void LogAndRepaint(const std::string& text);
  DialogButton Ask(DialogKind kind, const std::string& text, std::vector<DialogButton> buttons,
                   DialogButton enter, DialogButton escape, DialogButton close);
  void CheckPackage();
  // What every run, recovery and mode command does first: a fresh record,
  // the package checked, the run variables filled, the installation locked.
  std::unique_ptr<InstallationLock> BeginOnInstallation(const std::string& programFolderText);
  // Raises InterruptedRunError while the journal of a dead run is open.
  void RefuseAfterInterruptedRun();
  // Records a phase boundary. A required record that cannot be written
  // fails the step; the others are written when they can.
  void Journal(RunPhase phase, bool required = false);
  void CloseJournal(bool finished);
  void Prepare(const std::string& programFolderText, const std::string& password);
  void CheckAttachedUsers(const std::string& password);
  void RunServiceCycle(const std::string& password);
  void Install(const std::string& password);
  // Logs the size of the temporary trees that earlier runs left.
  void LogEarlierTemporaryTrees();
  void BackUpInstalledParts();
  void RestoreInstalledParts();
  void RunModeCommand(const std::string& programFolderText, const std::string& password,
                      bool online);

  platform::Env& env_;
  UpdateHost& host_;
  RunVariables vars_;
  TFBServParams serverParams_;
  RunRecord record_;
  bool serverParamsFilled_ = false;
  std::unique_ptr<RunJournal> journal_;
  std::string errorText_;
};

}  // namespace updater
