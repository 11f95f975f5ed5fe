#pragma once
// The journal of an update run, kept beside the installation's lock: one
// record per phase boundary, each flushed to disk before the run goes on,
// and a closing record when the run ends in any way the engine knows. A
// journal without its closing record means the run died (power lost,
// process killed), and tells how far it got.

#include <optional>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace updater {

enum class RunPhase {
  PartsFound,
  DatabaseShutDown,
  ServiceStopped,
  ServiceStarted,
  TemporaryTreeMade,
  BackupComplete,
  ScriptStarted,
  ScriptEnded,
  ClientCopyStarted,
  ClientFilesCopied,
  Installed,
  RollbackStarted,
  RestoreEnded,
  RestoreFailed,
  DatabaseOnline,
  Finished,
};

// The phase as the operator reads it.
std::string RunPhaseText(RunPhase phase);

// "<folder>.journal" beside the program folder (inside a volume root).
std::string RunJournalPath(platform::Env& env, const std::string& programPath);

// One phase boundary as the journal holds it.
struct JournalRecord {
  RunPhase phase = RunPhase::PartsFound;
  std::string time;  // "dd.mm.yyyy hh:nn:ss"
};

// What a journal says about its run.
struct JournalState {
  bool closed = false;
  RunPhase last = RunPhase::PartsFound;
  std::string lastTime;  // "dd.mm.yyyy hh:nn:ss" of the last record
  std::string tempPath;  // the run's temporary tree
  bool clientPart = false;
  bool serverPart = false;
  bool serviceLeftStopped = false;     // stopped, and not started again
  bool databaseLeftShutDown = false;   // shut down, and not brought online again
  std::vector<JournalRecord> records;  // the run's phase boundaries, in order
  // Live files may have changed and were not restored or fully updated.
  bool LiveFilesMayHaveChanged() const;
  // Every part was installed, but the record that confirms it is missing:
  // the installation is whole, and may hold data entered since.
  bool InstalledButUnconfirmed() const;
};

// nullopt when there is no journal (or an empty one).
std::optional<JournalState> ReadRunJournal(platform::Env& env, const std::string& path);

class RunJournal {
 public:
  // Starts a new journal for the run, replacing a closed one. Raises
  // GeneralError naming the file when it cannot be written.
  RunJournal(platform::Env& env, std::string path, const std::string& tempPath, bool clientPart,
             bool serverPart);

  // Appends the record and flushes it; raises GeneralError on failure.
  void Record(RunPhase phase);
  // The closing record; raises GeneralError like Record. A run whose
  // journal stays open is taken for a dead one at the next start.
  void Close();

 private:
  void Append(const std::string& line);

  platform::Env& env_;
  std::string path_;
  std::string tempPath_;
};

}  // namespace updater
