// Recovery from an update run that died: its journal tells how far it got,
// and that decides what is undone.

#include "core/Errors.h"
#include "core/Path.h"
#include "server/uIBEScript.h"
#include "sys/uQpxRout.h"
#include "update/InstallationLock.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

constexpr char kAlreadyInModeMarker[] = "Target shutdown mode is invalid for database";

}  // namespace

void UpdateEngine::RecoverInterruptedRun(const std::string& programFolderText,
                                         const std::string& password) {
  record_ = {};
  // A run that died inside the lock check left the folder under its other
  // name; the journal beside it tells that it was this updater's doing.
  const std::string folder = WithoutTrailingSeparator(env_.files.FullPath(programFolderText));
  if (!env_.files.FolderExists(folder) && env_.files.FolderExists(folder + "_")) {
    const auto state = ReadRunJournal(env_, RunJournalPath(env_, folder));
    if (state && !state->closed && env_.files.MoveFile(folder + "_", folder)) {
      LogAndRepaint("Папка программы " + folder + " возвращена на место после прерванной проверки "
                    "блокировок.");
    }
  }
  InitUpdateVariables(programFolderText);
  record_.initialised = true;
  const InstallationLock lock(env_, vars_.ProgramPath);
  const std::string journalPath = RunJournalPath(env_, vars_.ProgramPath);
  const auto state = ReadRunJournal(env_, journalPath);
  if (!state || state->closed) {
    LogAndRepaint("Прерванных запусков программы обновления не обнаружено.");
    return;
  }
  LogAndRepaint("Обнаружен прерванный запуск программы обновления. Последний записанный этап: \"" +
                RunPhaseText(state->last) + "\" (" + state->lastTime + ").");

  // The dead run may have stopped the service without living to say so.
  constexpr std::uint32_t kServiceRunning = 4;
  if (state->serviceLeftStopped ||
      (state->serverPart && QueryServiceState(env_, "", serverParams_.ServiceName) != kServiceRunning)) {
    Log("Запуск службы FireBird.");
    StartFirebirdService(env_, serverParams_, false);
    Log("Служба FireBird запущена.");
  }

  // The dead run's own paths and parts, not this start's.
  vars_.TempPath = state->tempPath;
  vars_.NewPath = JoinPath(vars_.TempPath, "New");
  vars_.OldPath = JoinPath(vars_.TempPath, "Old");
  vars_.BackupClientPath = JoinPath(vars_.OldPath, "Program");
  vars_.BackupServerPath = JoinPath(vars_.OldPath, "DB_Data");
  vars_.BackupOtherPath = JoinPath(vars_.OldPath, "Other");
  vars_.ClientPartFound = state->clientPart;
  vars_.ServerPartFound = state->serverPart;

  if (state->LiveFilesMayHaveChanged()) {
    LogAndRepaint("Восстановление каталогов программы из резервной копии " + vars_.OldPath + ".");
    RestoreInstalledParts();
    LogAndRepaint("Завершено восстановление каталогов программы из резервной копии.");
  } else {
    LogAndRepaint("Файлы программы прерванным запуском не изменялись.");
  }

  if (state->serverPart) {
    // Brought online whatever the journal says: a record that could not be
    // written must not leave the database in shutdown.
    Log("Перевод базы данных в многопользовательский режим (OnLine)");
    try {
      SetDatabaseOnline(env_, vars_.ClientLibrary, vars_.DatabaseString, "SYSDBA",
                        password);
      Log("База данных переведена в многопользовательский режим.");
    } catch (const GeneralError& error) {
      if (error.Message().find(kAlreadyInModeMarker) == std::string::npos) throw;
      Log("База данных уже работает в многопользовательском режиме.");
    }
  }

  RunJournal(env_, journalPath, vars_.TempPath, state->clientPart, state->serverPart).Close();
  record_.recovered = true;
  LogAndRepaint("Восстановление после прерванного запуска завершено.");
}

}  // namespace updater
