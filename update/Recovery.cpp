// Recovery from an update run that died: its journal tells how far it got,
// and that decides what is undone. Nothing it reads is trusted: the
// journal may name only this installation's own temporary tree, and the
// backup must still match its list of files before a live folder goes.

#include <cctype>

#include "core/Errors.h"
#include "core/Path.h"
#include "server/uIBEScript.h"
#include "sys/uQpxRout.h"
#include "update/FolderOpenToOthers.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

constexpr char kAlreadyInModeMarker[] = "Target shutdown mode is invalid for database";
constexpr char kTemporaryPrefix[] = "Tmp$";
constexpr std::size_t kStampDigits = 12;

bool IsTemporaryTreeName(const std::string& name) {
  const std::string prefix = kTemporaryPrefix;
  if (name.size() != prefix.size() + kStampDigits || name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (std::size_t at = prefix.size(); at < name.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(name[at]))) return false;
  }
  return true;
}

}  // namespace

void UpdateEngine::CheckJournalNamesThisInstallation(const JournalState& state) {
  const std::string tree = WithoutTrailingSeparator(state.tempPath);
  const auto separator = tree.find_last_of(kPathSeparator);
  const std::string name = separator == std::string::npos ? tree : tree.substr(separator + 1);
  bool trusted = IsTemporaryTreeName(name) && JoinPath(vars_.ProgramPath, name) == tree;
  if (trusted) {
    // The tree itself, not a link planted under its name.
    const auto entries = env_.files.ListFolder(vars_.ProgramPath);
    if (entries) {
      for (const auto& entry : *entries) {
        if (entry.name == name && (entry.isLink || !entry.isFolder)) trusted = false;
      }
    }
  }
  if (trusted) {
    // Only what this user wrote, and nobody else could change since.
    const std::string journal = RunJournalPath(env_, vars_.ProgramPath);
    const bool treeThere = env_.files.FolderExists(tree);
    if (env_.files.OwnedByCaller(journal) && (!treeThere || env_.files.OwnedByCaller(tree))) return;
    throw GeneralError("Журнал обновления " + journal + " или временная папка " + tree +
                       " принадлежит другому пользователю или может быть изменен другими "
                       "пользователями. Восстановление не выполнено, ничего не изменено. "
                       "Выясните, кто их создал, и удалите их вручную.");
  }
  throw GeneralError("Журнал обновления " + RunJournalPath(env_, vars_.ProgramPath) + " называет папку \"" +
                     state.tempPath + "\", которая не является временной папкой программы в папке \"" +
                     vars_.ProgramPath +
                     "\". Восстановление не выполнено, ничего не изменено. Выясните, откуда "
                     "взялся журнал (например, он скопирован вместе с другой папкой), и удалите "
                     "его вручную.");
}

void UpdateEngine::FreeDatabaseFile(const std::string& password) {
  // The server may still finish the dead run's work on the database and
  // hold its file: the same steps as a run free it, each with its own
  // bounded wait.
  Log("Перевод базы данных в однопользовательский режим (Shutdown)");
  try {
    SetDatabaseShutdown(env_, vars_.ClientLibrary, vars_.DatabaseString, "SYSDBA", password);
    Log("База данных переведена в однопользовательский режим.");
  } catch (const GeneralError& error) {
    Log(error.Message().find(kAlreadyInModeMarker) == std::string::npos
            ? "Не удалось перевести базу данных в однопользовательский режим: " + error.Message()
            : std::string("База данных уже находится в однопользовательском режиме."));
  }
  LogAndRepaint("Остановка службы FireBird: ожидание, пока сервер освободит файл базы данных.");
  StopFirebirdService(env_, serverParams_, false);
  Log("Служба FireBird остановлена.");
  LogAndRepaint("Запуск службы FireBird.");
  StartFirebirdService(env_, serverParams_, false);
  Log("Служба FireBird запущена.");
  AwaitServer(password);
}

bool UpdateEngine::RestoreUnconfirmedInstallation(RecoveryChoice choice) {
  const std::string situation =
      "Прерванный запуск установил все части обновления, но не успел записать это в журнал. "
      "Установка цельная, в ней могут быть данные, внесенные после обновления.";
  switch (choice) {
    case RecoveryChoice::RestoreBackup: return true;
    case RecoveryChoice::KeepInstalled: return false;
    case RecoveryChoice::Refuse:
      throw GeneralError(situation +
                         "\rВыберите одно из двух: velmora-update --recover "
                         "--restore-backup (вернуть прежнюю версию из резервной "
                         "копии " +
                         vars_.OldPath +
                         ") или velmora-update --recover --keep-installed (оставить "
                         "установленное обновление).");
    case RecoveryChoice::Ask: break;
  }
  if (Ask(DialogKind::Warning,
          situation + "\r\rВернуть прежнюю версию из резервной копии " + vars_.OldPath +
              "? Данные, внесенные после обновления, будут потеряны.",
          {DialogButton::Yes, DialogButton::No}, DialogButton::No, DialogButton::No,
          DialogButton::No) == DialogButton::Yes) {
    return true;
  }
  if (Ask(DialogKind::Warning, "Оставить установленное обновление и завершить восстановление?",
          {DialogButton::Yes, DialogButton::No}, DialogButton::No, DialogButton::No,
          DialogButton::No) == DialogButton::Yes) {
    return false;
  }
  Log("Восстановление отменено: выбор между резервной копией и установленным обновлением "
      "отложен.");
  throw AbortError();
}

void UpdateEngine::RecoverInterruptedRun(const std::string& programFolderText, const std::string& password,
                                         RecoveryChoice choice) {
  // The lock first: a live run's lock check may have the folder renamed
  // right now.
  const auto hold = HoldInstallation(programFolderText);
  // A run that died inside the lock check left the folder under its other
  // name; the journal beside it tells that it was this updater's doing.
  const std::string folder = WithoutTrailingSeparator(env_.files.FullPath(programFolderText));
  RefuseFolderOpenToOthers(env_, env_.files.FolderExists(folder) ? folder : folder + "_");
  if (!env_.files.FolderExists(folder) && env_.files.FolderExists(folder + "_")) {
    const auto state = ReadRunJournal(env_, RunJournalPath(env_, folder));
    if (state && !state->closed && env_.files.MoveFile(folder + "_", folder)) {
      LogAndRepaint("Папка программы " + folder +
                    " возвращена на место после прерванной проверки "
                    "блокировок.");
    }
  }
  InitUpdateVariables(programFolderText);
  record_.initialised = true;
  hold->HoldServer(std::make_unique<ServerLock>(env_, serverParams_.ServiceName,
                                                "восстанавливает установку " + vars_.ProgramPath));
  const std::string journalPath = RunJournalPath(env_, vars_.ProgramPath);
  const auto state = ReadRunJournal(env_, journalPath);
  if (!state || state->closed) {
    LogAndRepaint("Прерванных запусков программы обновления не обнаружено.");
    return;
  }
  LogAndRepaint("Обнаружен прерванный запуск программы обновления. Последний записанный этап: \"" +
                RunPhaseText(state->last) + "\" (" + state->lastTime + ").");
  CheckJournalNamesThisInstallation(*state);

  // The dead run's own paths and parts, not this start's.
  vars_.TempPath = WithoutTrailingSeparator(state->tempPath);
  vars_.NewPath = JoinPath(vars_.TempPath, "New");
  vars_.OldPath = JoinPath(vars_.TempPath, "Old");
  vars_.BackupClientPath = JoinPath(vars_.OldPath, "Program");
  vars_.BackupServerPath = JoinPath(vars_.OldPath, "DB_Data");
  vars_.BackupOtherPath = JoinPath(vars_.OldPath, "Other");
  vars_.ClientPartFound = state->clientPart;
  vars_.ServerPartFound = state->serverPart;

  const bool restore = state->LiveFilesMayHaveChanged() &&
                       (!state->InstalledButUnconfirmed() || RestoreUnconfirmedInstallation(choice));

  // The dead run may have stopped the service without living to say so.
  constexpr std::uint32_t kServiceRunning = 4;
  if (state->serviceLeftStopped ||
      (state->serverPart && QueryServiceState(env_, "", serverParams_.ServiceName) != kServiceRunning)) {
    Log("Запуск службы FireBird.");
    StartFirebirdService(env_, serverParams_, false);
    Log("Служба FireBird запущена.");
    AwaitServer(password);
  }

  if (restore) {
    // Before anything stops: a damaged backup leaves everything as it is.
    CheckBackupMatchesItsList();
    if (state->serverPart) FreeDatabaseFile(password);
    LogAndRepaint("Восстановление каталогов программы из резервной копии " + vars_.OldPath + ".");
    RestoreInstalledParts();
    LogAndRepaint("Завершено восстановление каталогов программы из резервной копии.");
  } else if (state->LiveFilesMayHaveChanged()) {
    LogAndRepaint("Установленное обновление оставлено без изменений.");
  } else {
    LogAndRepaint("Файлы программы прерванным запуском не изменялись.");
  }

  if (state->serverPart) {
    // Brought online whatever the journal says: a record that could not be
    // written must not leave the database in shutdown.
    Log("Перевод базы данных в многопользовательский режим (OnLine)");
    try {
      SetDatabaseOnline(env_, vars_.ClientLibrary, vars_.DatabaseString, "SYSDBA", password);
      Log("База данных переведена в многопользовательский режим.");
    } catch (const GeneralError& error) {
      if (error.Message().find(kAlreadyInModeMarker) == std::string::npos) throw;
      Log("База данных уже работает в многопользовательском режиме.");
    }
    FlushDatabaseFileOnline();
  }

  RunJournal(env_, journalPath, vars_.TempPath, state->clientPart, state->serverPart).Close();
  record_.recovered = true;
  LogAndRepaint("Восстановление после прерванного запуска завершено.");
  if (logFailure_) throw GeneralError(WithLogFailure("Восстановление завершено."));
}

}  // namespace updater
