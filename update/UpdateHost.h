#pragma once
// What the update engine needs from the program that runs it: the window,
// the console front end or a test. The engine never reaches a window any
// other way.

#include <cstdint>
#include <string>
#include <vector>

#include "core/MessagePump.h"
#include "log/LogPane.h"

namespace updater {

// The active project profile's values that the engine reads.
struct ProfileValues {
  std::string ClientLibrary;
  std::string DatabaseFile;
  std::string ClientExe;
  std::string ServerPrefix;
  std::int32_t FreeSpaceFactor = 2;
  std::string ProjectCode;
};

enum class DialogKind { Information, Warning, Error };
enum class DialogButton { Ok, Yes, No };

// A standard message dialog and what each way of leaving it answers.
struct DialogRequest {
  DialogKind kind = DialogKind::Information;
  std::string text;                             // UTF-8, CR line breaks
  std::vector<DialogButton> buttons;            // in the order shown
  DialogButton enterAnswer = DialogButton::Ok;  // the button that has the focus
  DialogButton escapeAnswer = DialogButton::Ok;
  DialogButton closeAnswer = DialogButton::Ok;  // the close box
};

// The long steps whose progress a host may show (a bar, a terminal line).
// BackupCheck follows Backup: the copy is read back and compared with its
// original before anything live changes.
enum class ProgressPhase { Backup, BackupCheck, Restore, Script };

// The commands an operator gives by hand to get a database back to work
// after a run could not.
enum class ManualCommand { StartService, Online };

class UpdateHost : public MessagePump {
 public:
  // How the operator gives the command in this front end, as the engine's
  // messages name it: the window's menu entries unless the host says
  // otherwise.
  virtual std::string HowToGive(ManualCommand command) {
    return command == ManualCommand::Online
               ? "\"Сервис\" -> \"Перевести базу данных в многопользовательский режим (Online)\""
               : "\"Сервис\" -> \"Запустить службу Firebird-сервера\"";
  }
  virtual const ProfileValues& Profile() = 0;
  // The one logging operation: the log pane with time stamps and the log
  // file.
  virtual void SaveExceptionToLog(const std::string& message) = 0;
  // Writes the log file through to the disk; the engine asks for it where
  // it records a phase of the run. A host without a log file has nothing
  // to write.
  virtual void FlushLog() {}
  // Shows the dialog and returns the answer.
  virtual DialogButton ShowDialog(const DialogRequest& request) = 0;
  // The status caption: made visible, cleared, given the text (CR line
  // breaks). The engine repaints through ProcessMessages afterwards.
  virtual void SetStatusCaption(const std::string& text) = 0;
  // The pane the script runner writes to: lines without time stamp, not
  // written to the log file.
  virtual LogPane& ScriptLog() = 0;
  // done of total: bytes of the backup or the restore, bytes the backup
  // check has read of the copy and the original together, statements of
  // the script. A phase starts with done 0; the total does not change in
  // it, and done never goes back nor past it.
  virtual void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) = 0;
  // The DDL statement the script runs now, as its kind and object ("ALTER
  // TABLE CLIENTS", "CREATE INDEX IX_DATE ON ORDERS"), UTF-8; empty while
  // other statements run.
  virtual void ReportScriptStatement(const std::string& subject) { (void)subject; }
  // The phase ended, completed or not: whatever showed its progress goes.
  virtual void EndProgress(ProgressPhase phase) { (void)phase; }
};

}  // namespace updater
