// The update run: preparation (confirmation, users, shutdown, the service
// cycle with the free-space check), then installation (lock check,
// temporary tree and backup, script and client files, rollback) and the
// closing step that brings the database online.

#include <algorithm>
#include <optional>

#include "core/Errors.h"
#include "core/Path.h"
#include "server/uIBEScript.h"
#include "sys/FailureReason.h"
#include "sys/uQpxRout.h"
#include "update/BackupCheck.h"
#include "update/BackupManifest.h"
#include "update/FolderOpenToOthers.h"
#include "update/FolderTrees.h"
#include "update/PackageResources.h"
#include "update/PhaseDurations.h"
#include "update/RunConnection.h"
#include "update/RunLibraries.h"
#include "update/ScriptProgress.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

constexpr char kArchiveFile[] = "files.exe";
constexpr char kClientProgram[] = "Velmora.exe";
constexpr char kClientHelp[] = "Velmora.chm";
constexpr int kShowNormal = 1;

constexpr char kUsersPostponed[] = "Обновление прервано пользователем: Отключение клиентов отложено.";
constexpr char kOnlineAnnounce[] = "Перевод базы данных в многопользовательский режим (OnLine)";
constexpr char kOnlineDone[] = "База данных переведена в многопользовательский режим.";

std::string PartsPhrase(bool client, bool server) {
  if (client && server) return "КЛИЕНТСКАЯ и СЕРВЕРНАЯ части";
  return client ? "КЛИЕНТСКАЯ часть" : "СЕРВЕРНАЯ часть";
}

std::string LockCheckMessage(const std::string& programPath) {
  return "Невозможно получить полный доступ к папке " + programPath + "." + "\r" + "\r" +
         "Закройте все открытые приложения, в том числе файл-менеджеры (Total Commander, "
         "Проводник, Explorer и т.д.) и повторите обновление." +
         "\r" + "Также проверьте, что данная программа обновления НЕ расположена в папке " + programPath +
         "." + "\r" + "\r" + "Если ошибка повторяется, ПЕРЕЗАГРУЗИТЕ компьютер!";
}

std::string ShutdownFailedMessage(const std::string& failure, const std::string& howToGoOnline) {
  return "Программе обновления не удалось перевести базу данных (сервер) в однопользовательский "
         "режим (Shutdown mode). Возможная причина - база данных (сервер)  уже находится в "
         "однопользовательском  режиме. \rВ этом случае необходимо вручную перевести  базу "
         "данных (сервер) в  многопользовательский режим (Online Mode): " +
         howToGoOnline + ".\r Сообщение об ошибке:\r\r" + failure;
}

// The progress of a phase that copies or checks several trees, counted in
// the bytes of them all. Its display ends with it, however it ends, and
// never goes back, nor past the total, whatever the trees do meanwhile.
struct CopyPhase {
  platform::Env& env;
  UpdateHost& host;
  ProgressPhase phase;
  std::uint64_t total = 0;
  std::uint64_t before = 0;  // the bytes of the trees copied whole
  std::uint64_t shown = 0;

  CopyPhase(platform::Env& env, UpdateHost& host, ProgressPhase phase, std::uint64_t total)
      : env(env), host(host), phase(phase), total(total) {
    host.ReportProgress(phase, 0, total);
  }
  ~CopyPhase() { host.EndProgress(phase); }
  CopyPhase(const CopyPhase&) = delete;
  CopyPhase& operator=(const CopyPhase&) = delete;

  void Copy(const std::string& from, const std::string& to) {
    const std::uint64_t start = shown;
    std::uint64_t copied = 0;
    CopyFolderTree(env, from, to, [&](std::uint64_t bytes) {
      copied = bytes;
      Show(start + bytes);
    });
    before += copied;
  }

  void Check(const std::string& original, const std::string& copy, HashedFiles& checked) {
    const std::uint64_t start = shown;
    VerifyFolderCopy(
        env, original, copy, [&](std::uint64_t bytes) { Show(start + bytes); }, &checked);
  }

  void Show(std::uint64_t done) {
    shown = std::min(done, total);
    host.ReportProgress(phase, shown, total);
  }
};

}  // namespace

void UpdateEngine::RunUpdate(const std::string& programFolderText, const std::string& password) {
  const auto hold = BeginOnInstallation(programFolderText, true);
  RefuseFolderOpenToOthers(env_, vars_.ProgramPath);
  RefuseAfterInterruptedRun();
  try {
    Prepare(*hold, programFolderText, password);
    Install(password);
  } catch (const AbortError&) {
    CloseJournal(false);
    throw;
  } catch (const std::exception& error) {
    CloseJournal(false);
    throw GeneralError(WithLogFailure(MessageOf(error)));
  }
  // Success is told only once the journal holds it for good.
  if (!CloseJournal(true)) {
    throw GeneralError(WithLogFailure(
        "Обновление установлено, но журнал обновления " + RunJournalPath(env_, vars_.ProgramPath) +
        " не удалось закрыть. Перед следующим запуском выполните восстановление: оно только "
        "переведет базу данных в многопользовательский режим."));
  }
  if (logFailure_) throw GeneralError(WithLogFailure("Обновление установлено."));
}

void UpdateEngine::Prepare(OperationHold& hold, const std::string& programFolderText,
                           const std::string& password) {
  const ProfileValues& profile = host_.Profile();
  if (!vars_.ClientPartFound && !vars_.ServerPartFound) {
    throw GeneralError("В каталоге \"" + programFolderText +
                       "\" не обнаружено ни КЛИЕНТСКОЙ, ни СЕРВЕРНОЙ частей программы \"" +
                       profile.ProjectCode + "\"");
  }
  const std::string question = "В указанном каталоге: \"" + programFolderText + "\" - обнаружены " +
                               PartsPhrase(vars_.ClientPartFound, vars_.ServerPartFound) + " программы \"" +
                               profile.ProjectCode + "\"" + "\r" + "Продолжить обновление?";
  if (Ask(DialogKind::Information, question, {DialogButton::Yes, DialogButton::No}, DialogButton::No,
          DialogButton::No, DialogButton::No) != DialogButton::Yes) {
    throw AbortError();
  }
  // What the run would otherwise find only after the downtime has begun.
  std::unique_ptr<fbclient::FbClientLibrary> clientLibrary;
  if (const std::string problem = LibrariesProblem(env_, vars_, &clientLibrary); !problem.empty()) {
    throw GeneralError(problem);
  }
  hold.HoldClientLibrary(std::move(clientLibrary));
  journal_ = std::make_unique<RunJournal>(env_, RunJournalPath(env_, vars_.ProgramPath), vars_.TempPath,
                                          vars_.ClientPartFound, vars_.ServerPartFound);
  Journal(RunPhase::PartsFound, true);
  if (!vars_.ServerPartFound) return;

  CheckAttachedUsers(password);

  StopIfLogFailed();
  Log("Перевод базы данных в однопользовательский режим (Shutdown)");
  try {
    SetDatabaseShutdown(env_, vars_.ClientLibrary, vars_.DatabaseString, kAdministrator, password);
  } catch (const GeneralError& error) {
    throw GeneralError(ShutdownFailedMessage(error.Message(), host_.HowToGive(ManualCommand::Online)));
  }
  record_.databaseShutDown = true;
  Journal(RunPhase::DatabaseShutDown);
  Log("База данных переведена в однопользовательский режим.");
  errorText_.clear();
  RunServiceCycle(password);
}

// The kind comes from the server's executable name, which since Firebird 3
// no longer tells the mode: a "SUPER" server may run SuperClassic or
// Classic. The list of attached users is read from the monitoring tables,
// right in every mode, so a "SUPER" server gets the users question whatever
// its mode, and no stop warning: that warning stands in for a list the
// updater could not read, and this one it can. Any other kind keeps the
// stop warning, asked even when nobody is attached.
void UpdateEngine::CheckAttachedUsers(const std::string& password) {
  if (serverParams_.ServerKind == "SUPER") {
    LogAndRepaint("Проверка подключений к Firebird-серверу.");
    std::vector<AttachedUser> users;
    std::string withoutMonitoring;
    GetAttachedUsers(env_, vars_.ClientLibrary, vars_.DatabaseString, kAdministrator, password, "", users,
                     &withoutMonitoring);
    if (!withoutMonitoring.empty()) {
      Log("Список подключений получен без таблиц мониторинга: " + withoutMonitoring + ".");
    }
    record_.attachedUsers = users;
    if (users.empty()) return;
    LogAndRepaint("Отключение клиентов");
    std::string names;
    for (std::size_t i = 0; i < users.size(); ++i) {
      if (i > 0) names += "; ";
      names += AttachedUserText(users[i]);
    }
    const std::string text =
        "Программа обновления обнаружила, что к СЕРВЕРНОЙ части обновляемой программы подключены "
        "следующие пользователи: " +
        names + "\r" + "\r" + "Необходимо, чтобы все подключенные пользователи (клиенты) вышли " +
        "из обновляемой программы, после чего процесс обновления можно " + "повторить заново." + "\r" +
        "\r" + "Продолжение установки оборвет все " + "подключения к базе данных принудительно!" + "\r" +
        "\r" + "Продолжить установку?";
    if (Ask(DialogKind::Warning, text, {DialogButton::Yes, DialogButton::No}, DialogButton::Yes,
            DialogButton::No, DialogButton::Yes) == DialogButton::No) {
      Log(kUsersPostponed);
      throw AbortError();
    }
    LogAndRepaint("Отключение клиентов завершено");
    return;
  }
  LogAndRepaint("Отключение клиентов");
  const std::string text =
      "Сейчас будет выполнена остановка сервера FireBird.Убедитесь, что пользователи не имеют "
      "активных подключений ко всем базам данных на этом сервере!\r\rПродолжение установки "
      "оборвет все подключения к базам данных на этом сервере принудительно!\r\rПродолжить "
      "установку?";
  if (Ask(DialogKind::Warning, text, {DialogButton::Yes, DialogButton::No}, DialogButton::Yes,
          DialogButton::No, DialogButton::Yes) == DialogButton::No) {
    Log(kUsersPostponed);
    throw AbortError();
  }
  LogAndRepaint("Отключение клиентов завершено.");
}

void UpdateEngine::AwaitServer(const std::string& password) {
  const std::uint64_t start = env_.clock.MonotonicMs();
  bool answered = false;
  try {
    answered = WaitUntilServerAnswers(env_, vars_.ClientLibrary, vars_.DatabaseString, kAdministrator,
                                      password, kServerAnswerWaitMs);
  } catch (const std::exception& error) {
    // Only a wait: the next step meets the same obstacle and says so.
    Log("Готовность сервера FireBird проверить не удалось: " + MessageOf(error));
    return;
  }
  const std::uint64_t waitedMs = env_.clock.MonotonicMs() - start;
  if (!answered) {
    Log("Сервер FireBird не принимает подключения через " + std::to_string(waitedMs / 1000) +
        " с после запуска службы.");
  } else if (waitedMs >= 1000) {
    Log("Сервер FireBird начал принимать подключения через " + std::to_string(waitedMs / 1000) +
        " с после запуска службы.");
  }
}

void UpdateEngine::RunServiceCycle(const std::string& password) {
  const ProfileValues& profile = host_.Profile();
  std::optional<std::string> failure;
  Log("Остановка службы FireBird.");
  bool stopped = false;
  try {
    StopFirebirdService(env_, serverParams_, false);
    stopped = true;
    Journal(RunPhase::ServiceStopped);
    Log("Служба FireBird остановлена.");
  } catch (const GeneralError& error) {
    failure = error.Message();
  }
  if (stopped) {
    try {
      Log("Проверка свободного места на диске.");
      LogEarlierTemporaryTrees();
      CheckFreeSize(env_, host_, JoinPath(vars_.ServerPath, profile.DatabaseFile),
                    env_.files.VolumeRoot(vars_.ServerPath),
                    static_cast<std::uint8_t>(profile.FreeSpaceFactor));
      Log("Завершена проверка свободного места на диске.");
    } catch (const GeneralError& error) {
      const std::string message = error.Message().empty()
                                      ? "Процедуре CheckFreeSize не удалось получить доступ к "
                                        "файлу БД на чтение!"
                                      : error.Message();
      errorText_ = AddExceptionMessage(errorText_, message);
      failure = message;
    }
    // The service runs again whatever the check gave.
    try {
      Log("Запуск службы FireBird.");
      StartFirebirdService(env_, serverParams_, false);
      Journal(RunPhase::ServiceStarted);
      Log("Служба FireBird запущена.");
      AwaitServer(password);
    } catch (const GeneralError& error) {
      failure = error.Message();
    }
  }
  if (!failure) return;
  errorText_ = AddExceptionMessage(errorText_, *failure);
  Log("Перевод базы данных в многопользовательский режим (Online)");
  if (const auto refusal = TryDatabaseOnline(password)) {
    host_.ProcessMessages();
    Ask(DialogKind::Error,
        "Программе обновления не удалось перевести базу данных (сервер) в многопользовательский "
        "режим. Для ручного перевода базы данных (сервера) в многопользовательский режим: \r1. "
        "Запустите службу FireBird-сервера: " +
            host_.HowToGive(ManualCommand::StartService) +
            ";\r2. Переведите базу данных в многопользовательский режим: " +
            host_.HowToGive(ManualCommand::Online) + ";\r3. Повторите попытку обновления.",
        {DialogButton::Ok}, DialogButton::Ok, DialogButton::Ok, DialogButton::Ok);
    errorText_ = AddExceptionMessage(
        errorText_,
        "Обновление прервано: невозможно перевести базу данных в многопользовательский "
        "режим.\rOriginal Message: " +
            *refusal);
  }
  throw GeneralError(errorText_);
}

void UpdateEngine::LogEarlierTemporaryTrees() {
  // What the backups of earlier runs take: the first place to make room
  // when the disk is short.
  const auto entries = env_.files.ListFolder(vars_.ProgramPath);
  if (!entries) return;
  int trees = 0;
  std::uint64_t bytes = 0;
  for (const auto& entry : *entries) {
    if (!entry.isFolder || entry.isLink || entry.name.rfind("Tmp$", 0) != 0) continue;
    ++trees;
    bytes += FolderTreeSize(env_, JoinPath(vars_.ProgramPath, entry.name));
  }
  if (trees == 0) return;
  Log("Временные папки Tmp$ прежних запусков в папке программы (" + std::to_string(trees) + ") занимают " +
      std::to_string((bytes + (1u << 19)) >> 20) + " МБ.");
}

void UpdateEngine::RecordPhase(ProgressPhase phase, std::uint64_t startMs, std::uint64_t amount) {
  const std::uint64_t now = env_.clock.MonotonicMs();
  const PhaseTiming timing{phase, now > startMs ? now - startMs : 0, amount};
  record_.phases.push_back(timing);
  Log(PhaseDurationLine(timing));
}

void UpdateEngine::BackUpInstalledParts() {
  const std::uint64_t startMs = env_.clock.MonotonicMs();
  std::uint64_t total = 0;
  if (vars_.ClientPartFound) total += FolderTreeSize(env_, vars_.ClientPath);
  if (vars_.ServerPartFound) total += FolderTreeSize(env_, vars_.ServerPath);
  std::uint64_t copied = 0;
  {
    CopyPhase backup(env_, host_, ProgressPhase::Backup, total);
    if (vars_.ClientPartFound) backup.Copy(vars_.ClientPath, vars_.BackupClientPath);
    if (vars_.ServerPartFound) backup.Copy(vars_.ServerPath, vars_.BackupServerPath);
    copied = backup.before;
  }
  HashedFiles checked;
  {
    // Only a backup that is on the disk and equal to what it saves may
    // stand behind the changes that follow. Each byte it holds is read
    // twice, in the copy and in the original.
    CopyPhase check(env_, host_, ProgressPhase::BackupCheck, 2 * copied);
    if (vars_.ClientPartFound) check.Check(vars_.ClientPath, vars_.BackupClientPath, checked);
    if (vars_.ServerPartFound) check.Check(vars_.ServerPath, vars_.BackupServerPath, checked);
  }
  // The list keeps the hashes the check has just read, not a third reading.
  WriteBackupManifest(env_, vars_.OldPath, BackupManifestPath(vars_.TempPath), checked);
  // The copies' names in Old, and the temporary tree's own name, are
  // entries of folders no flush of the copies reaches: a power cut would
  // take the whole backup with them.
  for (const std::string& folder : {vars_.OldPath, vars_.TempPath}) FlushFolderEntry(folder);
  RecordPhase(ProgressPhase::Backup, startMs, copied);
}

void UpdateEngine::FlushFolderEntry(const std::string& folder) {
  if (!env_.files.FlushFile(folder)) {
    throw GeneralError(
        WithReason("Невозможно записать на диск папку " + folder + "!", env_.files.LastError()));
  }
}

void UpdateEngine::CheckBackupMatchesItsList() {
  // Nothing live is deleted unless the backup is still the one that was
  // verified: a backup someone thinned out to make room would replace the
  // installation with less than it had.
  auto differences = BackupDifferences(env_, vars_.OldPath, BackupManifestPath(vars_.TempPath));
  if (vars_.ClientPartFound && !env_.files.FolderExists(vars_.BackupClientPath)) {
    differences.push_back("Папка резервной копии " + vars_.BackupClientPath + " отсутствует.");
  }
  if (vars_.ServerPartFound && !env_.files.FolderExists(vars_.BackupServerPath)) {
    differences.push_back("Папка резервной копии " + vars_.BackupServerPath + " отсутствует.");
  }
  if (differences.empty()) return;
  record_.backupDamaged = true;
  std::string text = "Резервная копия " + vars_.OldPath +
                     " не совпадает с перечнем своих файлов. Файлы программы не изменены, база "
                     "данных остается в однопользовательском режиме.";
  for (const auto& line : differences) text += "\r" + line;
  throw GeneralError(text);
}

void UpdateEngine::RestoreInstalledParts() {
  const std::uint64_t startMs = env_.clock.MonotonicMs();
  std::uint64_t total = 0;
  if (vars_.ClientPartFound) total += FolderTreeSize(env_, vars_.BackupClientPath);
  if (vars_.ServerPartFound) total += FolderTreeSize(env_, vars_.BackupServerPath);
  std::vector<std::string> failures;
  std::optional<CopyPhase> restoring(std::in_place, env_, host_, ProgressPhase::Restore, total);
  // Each part on its own: a client part that cannot be restored must not
  // leave the database half-migrated, nor the other way round.
  const auto restore = [&](const std::string& part, const std::string& live, const std::string& backup) {
    try {
      DeleteFolderTree(env_, live);
      restoring->Copy(backup, live);
      if (!env_.files.FlushFolderTree(live)) {
        throw GeneralError(
            WithReason("Невозможно записать на диск папку " + live + "!", env_.files.LastError()));
      }
    } catch (const std::exception& error) {
      failures.push_back("Не удалось восстановить " + part + " (" + live + ") из резервной копии " +
                         backup + ": " + MessageOf(error));
    }
  };
  if (vars_.ClientPartFound) restore("КЛИЕНТСКУЮ часть", vars_.ClientPath, vars_.BackupClientPath);
  if (vars_.ServerPartFound) restore("СЕРВЕРНУЮ часть", vars_.ServerPath, vars_.BackupServerPath);
  const std::uint64_t copied = restoring->before;
  restoring.reset();
  if (env_.files.FolderExists(vars_.BackupOtherPath)) {
    for (const auto& line : RestoreOtherFiles(env_, vars_.BackupOtherPath)) failures.push_back(line);
  }
  RecordPhase(ProgressPhase::Restore, startMs, copied);
  if (failures.empty()) return;
  std::string report;
  for (const auto& line : failures) report += line + "\r\n";
  throw GeneralError(report);
}

// The order of the installation; each step below raises on failure.
void UpdateEngine::Install(const std::string& password) {
  errorText_.clear();
  std::optional<GeneralError> end;
  try {
    StopIfLogFailed();
    CheckFolderLocks();
    MakeTemporaryTreeAndBackup();
    try {
      InstallParts(password);
    } catch (const std::exception& error) {
      end = RollBack(MessageOf(error));
    }
    if (record_.installed) RemoveUnpackedFiles();
  } catch (const std::exception& error) {
    if (!end) end = GeneralError(MessageOf(error));
  }
  CloseInstallation(password);
  // A mixed installation's end also tells why the database stays shut down.
  if (end) throw InstallationLeftMixed() ? GeneralError(errorText_) : *end;
}

void UpdateEngine::CheckFolderLocks() {
  Log("Проверка наличия блокировок каталогов/файлов");
  const std::string folder = WithoutTrailingSeparator(vars_.ProgramPath);
  const std::string renamed = folder + "_";
  if (!env_.files.MoveFile(folder, renamed)) {
    throw GeneralError(WithReason(LockCheckMessage(vars_.ProgramPath), env_.files.LastError()));
  }
  if (!env_.files.MoveFile(renamed, folder)) {
    record_.folderLeftAside = true;
    const std::string critical = WithReason(
        "Произошла критическая ошибка переименования пути к обновляемой программе! Обратитесь "
        "к разработчику.",
        env_.files.LastError());
    // The installation now sits under the other name, where the closing
    // step cannot find the database: this must reach the operator even
    // when the closing step's own failure ends the run.
    errorText_ = AddExceptionMessage(errorText_, critical);
    throw GeneralError(critical);
  }
  Log("Завершена проверка наличия блокировок каталогов/файлов");
}

void UpdateEngine::MakeTemporaryTreeAndBackup() {
  // Only a tree this run made is ever removed: whatever already stands at
  // its name (an earlier tree, a planted link) is refused and left alone.
  bool treeMade = false;
  try {
    Log("Создание временной структуры каталогов.");
    CreateFolder(env_, vars_.TempPath);
    treeMade = true;
    CreateFolder(env_, vars_.NewPath);
    CreateFolder(env_, vars_.OldPath);
    const std::string archive = JoinPath(vars_.NewPath, kArchiveFile);
    SaveExeResource(env_, archive, "");
    RunProgramAndWait(env_, host_, archive, std::nullopt, kShowNormal);
    if (vars_.ClientPartFound) {
      // An archive that extracted nothing must stop the run here, before
      // any live file changes, not halfway through the client copy.
      for (const char* file : {kClientProgram, kClientHelp}) {
        const std::string extracted = JoinPath(vars_.NewPath, file);
        if (!env_.files.FileExists(extracted)) {
          throw GeneralError("Архив клиентских файлов не распаковал файл " + extracted + "!");
        }
      }
    }
    Journal(RunPhase::TemporaryTreeMade);
    Log("Завершено создание временной структуры каталогов.");
    Log("Создание резервной копии программы");
    BackUpInstalledParts();
    Journal(RunPhase::BackupComplete);
  } catch (const std::exception& error) {
    const std::string message = MessageOf(error);
    errorText_ = AddExceptionMessage(errorText_, message);
    try {
      if (treeMade) DeleteFolderTree(env_, vars_.TempPath);
    } catch (const GeneralError& cleanup) {
      errorText_ = AddExceptionMessage(errorText_, cleanup.Message());
    }
    throw GeneralError(message);
  }
  Log("Завершено создание резервной копии программы");
}

void UpdateEngine::InstallParts(const std::string& password) {
  if (vars_.ServerPartFound) {
    Log("Обновление серверной части");
    Log("Выполненяется скрипт синхронизации структуры проекта");
    RunScript(password);
  }
  if (vars_.ClientPartFound) {
    Log("Обновление клиентской части");
    Log("Выполняется копирование и замена файлов и каталогов клиентского приложения");
    Journal(RunPhase::ClientCopyStarted, true);
    record_.liveFilesChanged = true;
    for (const char* file : {kClientProgram, kClientHelp}) {
      const std::string from = JoinPath(vars_.NewPath, file);
      const std::string to = JoinPath(vars_.ClientPath, file);
      if (!CopyFileForced(env_, from, to)) {
        throw GeneralError(
            WithReason("Невозможно скопировать файл " + from + " в " + to + "!", env_.files.LastError()));
      }
      if (!env_.files.FlushFile(to)) {
        throw GeneralError(
            WithReason("Невозможно записать на диск файл " + to + "!", env_.files.LastError()));
      }
    }
    Journal(RunPhase::ClientFilesCopied);
  }
  // Without this record a later recovery could not tell a finished
  // installation from a mixed one.
  Journal(RunPhase::Installed, true);
  record_.installed = true;
}

void UpdateEngine::RunScript(const std::string& password) {
  const std::string script = LoadTextResource(env_, "script", "TEXT");
  Journal(RunPhase::ScriptStarted, true);
  record_.liveFilesChanged = true;
  record_.scriptStarted = true;
  ScriptProgress progress(host_, script);
  const std::uint64_t startMs = env_.clock.MonotonicMs();
  // What the executor got through is told however the script ended.
  const auto recordRun = [&] {
    host_.EndProgress(ProgressPhase::Script);
    record_.statementsRun = progress.Done();
    record_.failedStatements = progress.Failed();
    RecordPhase(ProgressPhase::Script, startMs, progress.Done());
  };
  progress.Start();
  try {
    ExecuteScriptText(env_, host_, vars_.ClientLibrary, vars_.DatabaseString, kAdministrator,
                      kScriptCharacterSet, password, "", script, &host_.ScriptLog(), srmReport, &progress);
  } catch (...) {
    recordRun();
    throw;
  }
  recordRun();
  if (!FlushDatabaseFile()) {
    throw GeneralError(WithReason(
        "Невозможно записать на диск файл базы данных " + DatabaseFilePath() + " после выполнения скрипта!",
        env_.files.LastError()));
  }
  Journal(RunPhase::ScriptEnded);
}

std::string UpdateEngine::DatabaseFilePath() {
  return JoinPath(vars_.ServerPath, host_.Profile().DatabaseFile);
}

bool UpdateEngine::FlushDatabaseFile() { return env_.files.FlushFile(DatabaseFilePath()); }

void UpdateEngine::FlushDatabaseFileOnline() {
  if (FlushDatabaseFile()) return;
  Log(WithReason("Не удалось записать на диск файл базы данных " + DatabaseFilePath() +
                     " после перевода в многопользовательский режим. Изменения базы данных "
                     "записаны на диск раньше; после сбоя питания база данных может оказаться в "
                     "однопользовательском режиме: переведите ее в многопользовательский режим: " +
                     host_.HowToGive(ManualCommand::Online) + ".",
                 env_.files.LastError()));
}

GeneralError UpdateEngine::RollBack(const std::string& failure) {
  Ask(DialogKind::Error, failure, {DialogButton::Ok}, DialogButton::Ok, DialogButton::Ok, DialogButton::Ok);
  errorText_ = AddExceptionMessage(errorText_, failure);
  if (!record_.liveFilesChanged) {
    // The step failed before it touched Program or DB_Data: there is
    // nothing to restore, and deleting whole folders to copy them back
    // would only add risk.
    return GeneralError(errorText_);
  }
  record_.rolledBack = true;
  host_.SetStatusCaption("Обновление завершено с ошибками.\rВыполняется откат изменений!");
  Log(errorText_ + "\r" + "Обновление завершено с ошибками. Выполняется откат изменений!");
  host_.ProcessMessages();
  errorText_.clear();
  Journal(RunPhase::RollbackStarted);
  Log("Восстановление каталогов программы из резервной копии.");
  try {
    CheckBackupMatchesItsList();
    RestoreInstalledParts();
    record_.restoreComplete = true;
    Journal(RunPhase::RestoreEnded);
    Log("Завершено восстановление каталогов программы из резервной копии.");
  } catch (const std::exception& restoreFailure) {
    errorText_ = AddExceptionMessage("Восстановление каталогов программы завершено с ошибками",
                                     MessageOf(restoreFailure));
    Journal(RunPhase::RestoreFailed);
  }
  return GeneralError(errorText_);
}

void UpdateEngine::RemoveUnpackedFiles() {
  bool removed = false;
  try {
    DeleteFolderTree(env_, vars_.NewPath);
    removed = !env_.files.FolderExists(vars_.NewPath);
  } catch (const GeneralError&) {
  }
  if (removed) {
    Log("Временная папка \"" + WithTrailingSeparator(vars_.NewPath) + "\" удалена");
  } else {
    Log("Не удалось удалить временную папку: " + vars_.NewPath +
        ". Попробуйте удалить ее вручную после перезагрузки компьютера.");
  }
}

void UpdateEngine::CloseInstallation(const std::string& password) {
  if (!vars_.ServerPartFound) return;
  if (InstallationLeftMixed()) {
    // A database whose files could not all be restored, or whose backup no
    // longer matches, must not take users: it may be half-migrated.
    record_.onlineFailed = true;
    errorText_ = AddExceptionMessage(
        errorText_,
        "База данных оставлена в однопользовательском режиме, потому что программа не "
        "восстановлена полностью. Резервная копия: " +
            vars_.OldPath + ". После устранения причины выполните восстановление.");
    return;
  }
  Log(kOnlineAnnounce);
  if (const auto refusal = TryDatabaseOnline(password)) {
    errorText_ = AddExceptionMessage(
        errorText_,
        "Программе обновления не удалось перевести базу данных (сервер) в многопользовательский "
        "режим. Для ручного перевода базы данных (сервера) в многопользовательский режим "
        "воспользуйтесь: " +
            host_.HowToGive(ManualCommand::Online) + ".\rOriginal Message: " + *refusal);
    throw GeneralError(errorText_);
  }
}

std::optional<std::string> UpdateEngine::TryDatabaseOnline(const std::string& password) {
  try {
    SetDatabaseOnline(env_, vars_.ClientLibrary, vars_.DatabaseString, kAdministrator, password);
  } catch (const GeneralError& error) {
    record_.onlineFailed = true;
    return error.Message();
  }
  record_.databaseShutDown = false;
  FlushDatabaseFileOnline();
  Journal(RunPhase::DatabaseOnline);
  Log(kOnlineDone);
  return std::nullopt;
}

}  // namespace updater
