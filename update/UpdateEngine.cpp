// The engine's shared steps: the run variables of an installation, the log
// and dialog helpers, the package check.

#include <algorithm>
#include <chrono>

#include "core/Errors.h"
#include "core/Path.h"
#include "platform/TimeText.h"
#include "update/PackageIntegrity.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

// On Windows only A to Z are folded, so "Program" matches "PROGRAM" while any other byte must be
// equal; elsewhere case counts.
bool SameName(const std::string& a, const std::string& b) {
#ifdef _WIN32
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
#else
  return a == b;
#endif
}

// Whether the folder's own entry is a symbolic link or a junction. Renaming a
// link would prove nothing about the folder it names.
bool IsLinkedFolder(platform::Env& env, const std::string& path) {
  // With a trailing separator left on, the last part of the path would be empty and there would be
  // no name to look for in the parent's listing.
  const std::string folder = WithoutTrailingSeparator(path);
  const auto separator = folder.find_last_of(kPathSeparator);
  // A volume root or a bare name has no parent entry to look up and counts as no link.
  if (separator == std::string::npos || separator + 1 >= folder.size()) return false;
  const std::string parent = folder.substr(0, separator + 1);
  const std::string name = folder.substr(separator + 1);
  const auto entries = env.files.ListFolder(parent);
  if (!entries) return false;
  return std::any_of(entries->begin(), entries->end(), [&](const platform::FolderEntry& entry) {
    return entry.isLink && SameName(entry.name, name);
  });
}

// Picks the client library in a fixed order: a name that already contains a path is taken as it
// is, then a copy beside the executable wins over one in the server's bin folder. When neither
// exists the bare name is returned, so the result is not proof that the file is there.
std::string FindClientLibrary(platform::Env& env, const std::string& name, const std::string& serverRoot) {
  if (name.find_first_of("/\\") != std::string::npos) return name;
  const std::string beside = JoinPath(env.folders.ExecutableFolder(), name);
  if (env.files.FileExists(beside)) return beside;
  if (!serverRoot.empty()) {
    const std::string inServer = JoinPath(JoinPath(serverRoot, "bin"), name);
    if (env.files.FileExists(inServer)) return inServer;
  }
  return name;
}

std::string ProgramPathMessage(const std::string& programPath, const std::string& tail) {
  return "Путь к обновляемой программе \"" + programPath + "\" " + tail;
}

// One name is tried for each second, so the search reaches at most 99 seconds past the start of
// the run.
constexpr int kTemporaryTreeNamesTried = 100;

}  // namespace

std::string RunTimeStamp(const platform::LocalTime& time) {
  return platform::TimeText(time, "ddmmyyhhnnss");
}

namespace {

// The run's temporary tree, named by the time of the run. A name already
// taken (a run recovered within the same second, or anything put there) is
// never reused: the next second's name is taken instead.
std::string FreeTemporaryTreePath(platform::Env& env, const std::string& programPath) {
  using namespace std::chrono;
  const platform::LocalTime now = env.clock.Now();
  // The time is turned into a single count of seconds so that adding to it carries correctly: one
  // second after 31 December 23:59:59 gives 1 January 00:00:00 of the next year, where raising the
  // second field alone would give 60.
  const sys_seconds start = sys_days{year{now.year} / now.month / now.day} + hours{now.hour} +
                            minutes{now.minute} + seconds{now.second};
  std::string path;
  for (int later = 0; later < kTemporaryTreeNamesTried; ++later) {
    const sys_seconds moment = start + seconds{later};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{moment - day};
    platform::LocalTime stamp = now;
    stamp.year = static_cast<int>(date.year());
    stamp.month = static_cast<int>(static_cast<unsigned>(date.month()));
    stamp.day = static_cast<int>(static_cast<unsigned>(date.day()));
    stamp.hour = static_cast<int>(clock.hours().count());
    stamp.minute = static_cast<int>(clock.minutes().count());
    stamp.second = static_cast<int>(clock.seconds().count());
    path = JoinPath(programPath, "Tmp$" + RunTimeStamp(stamp));
    const std::string trimmed = WithoutTrailingSeparator(path);
    // A plain file of that name blocks the folder just as a folder does, so both are looked for.
    if (!env.files.FileExists(trimmed) && !env.files.FolderExists(trimmed)) break;
  }
  // Every name taken: the creation of the tree refuses the last one.
  return path;
}

}  // namespace

// Entries are joined by a single CR, the line break of the dialogs; the first gets none before it.
std::string AddExceptionMessage(const std::string& previous, const std::string& message) {
  const std::string entry = "Exception Message: " + message;
  return previous.empty() ? entry : previous + "\r" + entry;
}

UpdateEngine::UpdateEngine(platform::Env& env, UpdateHost& host) : env_(env), host_(host) {}

// A log that cannot be written does not stop the step that logs: the failure is noted and the work
// goes on until StopIfLogFailed is called. AbortError is caught first and passed on, because the
// general handler below would swallow it.
void UpdateEngine::Log(const std::string& text) {
  try {
    host_.SaveExceptionToLog(text);
  } catch (const AbortError&) {
    throw;
  } catch (const std::exception& error) {
    NoteLogFailure(error);
  }
}

void UpdateEngine::FlushLog() {
  try {
    host_.FlushLog();
  } catch (const AbortError&) {
    throw;
  } catch (const std::exception& error) {
    NoteLogFailure(error);
  }
}

// Only the first failure's text is kept until HoldInstallation clears it for the next operation;
// later failures leave it as it is.
void UpdateEngine::NoteLogFailure(const std::exception& error) {
  record_.logFailed = true;
  if (!logFailure_) logFailure_ = MessageOf(error);
}

void UpdateEngine::LogAndRepaint(const std::string& text) {
  Log(text);
  host_.ProcessMessages();
}

std::string UpdateEngine::WithLogFailure(const std::string& message) {
  if (!logFailure_) return message;
  const std::string failure = "Журнал операций записан не полностью: " + *logFailure_;
  return message.empty() ? failure : message + "\r" + failure;
}

void UpdateEngine::StopIfLogFailed() {
  // The error carries no text of its own: given an empty message, WithLogFailure returns the log
  // failure alone.
  if (logFailure_) throw GeneralError("");
}

DialogButton UpdateEngine::Ask(DialogKind kind, const std::string& text, std::vector<DialogButton> buttons,
                               DialogButton enter, DialogButton escape, DialogButton close) {
  DialogRequest request;
  request.kind = kind;
  request.text = text;
  request.buttons = std::move(buttons);
  request.enterAnswer = enter;
  request.escapeAnswer = escape;
  request.closeAnswer = close;
  return host_.ShowDialog(request);
}

void UpdateEngine::CheckPackage() { CheckPackageIntegrity(env_.resources, UpdaterPackageResources()); }

// Claims the engine and the installation for one operation; both stay claimed through the returned
// object, which the caller must keep for as long as it works. The busy test comes before the
// record is cleared, so a refused second call leaves the running operation's record and log
// failure untouched.
std::unique_ptr<OperationHold> UpdateEngine::HoldInstallation(const std::string& programFolderText) {
  if (busy_) {
    throw GeneralError(
        "Программа обновления уже выполняет другую операцию. Дождитесь ее "
        "окончания.");
  }
  // Nothing else runs on this engine now: its record is this operation's
  // from here on, also when the operation is refused below.
  record_ = {};
  logFailure_.reset();
  // Checked before the lock file is made, so that a mistyped folder leaves
  // no lock file beside it. A folder left renamed by a dead run still has
  // its lock.
  const std::string programPath = env_.files.FullPath(programFolderText);
  if (!env_.files.FolderExists(programPath) &&
      !env_.files.FolderExists(WithoutTrailingSeparator(programPath) + "_")) {
    throw GeneralError(ProgramPathMessage(programPath, "не найден!"));
  }
  // The lock is built before the OperationHold that receives it, so when another updater holds the
  // installation the exception leaves before any hold exists.
  return std::make_unique<OperationHold>(busy_, std::make_unique<InstallationLock>(env_, programPath));
}

// The order matters: the installation is locked before anything about it is read, and the server
// lock comes last because its key, the service name, is known only after InitUpdateVariables has
// detected the server. An exception on the way destroys the hold and whatever it has gathered.
std::unique_ptr<OperationHold> UpdateEngine::BeginOnInstallation(const std::string& programFolderText,
                                                                 bool checkPackage) {
  auto hold = HoldInstallation(programFolderText);
  if (checkPackage) CheckPackage();
  InitUpdateVariables(programFolderText);
  record_.initialised = true;
  // A client part alone never touches the server: workstations of one
  // machine update side by side.
  if (vars_.ServerPartFound) {
    hold->HoldServer(std::make_unique<ServerLock>(env_, serverParams_.ServiceName,
                                                  "работает с установкой " + vars_.ProgramPath));
  }
  return hold;
}

// Does nothing while no journal is open, so steps can call it unconditionally. With required set,
// a GeneralError from the record reaches the caller and stops the step; otherwise it is dropped.
void UpdateEngine::Journal(RunPhase phase, bool required) {
  if (!journal_) return;
  // The log first: what it says of the steps before the record stays
  // readable after a power cut that the record survives.
  FlushLog();
  try {
    journal_->Record(phase);
  } catch (const GeneralError&) {
    if (required) throw;
  }
}

bool UpdateEngine::CloseJournal(bool finished) {
  if (!journal_) return true;
  // Taken out of the member first, so whatever the outcome, later Journal calls find no journal
  // and a second CloseJournal returns true.
  std::unique_ptr<RunJournal> journal = std::move(journal_);
  FlushLog();
  // Close is skipped here because RefuseAfterInterruptedRun lets a closed journal pass, and an
  // installation in this state still needs the recovery.
  if (InstallationLeftMixed() || record_.folderLeftAside) return false;
  try {
    if (finished) journal->Record(RunPhase::Finished);
    journal->Close();
    return true;
  } catch (const GeneralError&) {
    return false;
  }
}

// A rollback that restored everything does not count as mixed; a damaged backup does, even without
// a rollback.
bool UpdateEngine::InstallationLeftMixed() const {
  return record_.backupDamaged || (record_.rolledBack && !record_.restoreComplete);
}

// Returns quietly when there is no journal or it was closed, so the caller must go on to raise its
// own error. It reads vars_.ProgramPath, which must be set before the call.
void UpdateEngine::RefuseAfterInterruptedRun() {
  const auto state = ReadRunJournal(env_, RunJournalPath(env_, vars_.ProgramPath));
  if (!state || state->closed) return;
  throw InterruptedRunError("Предыдущий запуск программы обновления для папки \"" + vars_.ProgramPath +
                            "\" был прерван. Последний записанный этап: \"" + RunPhaseText(state->last) +
                            "\" (" + state->lastTime +
                            ").\rПрежде чем продолжить, восстановите программу: нажмите \"Старт\" "
                            "в окне программы обновления и согласитесь на восстановление, или выполните "
                            "velmora-update --recover \"" +
                            vars_.ProgramPath + "\".");
}

// Works out every path of the run from the program folder and looks for the server and the two
// parts. It creates nothing: the temporary tree only gets its name here. The folder's checks come
// first, so a refused folder never reaches the server detection.
void UpdateEngine::InitUpdateVariables(const std::string& programFolderText) {
  LogAndRepaint("Инициализация переменных...");
  const ProfileValues& profile = host_.Profile();
  vars_.ProgramPath = env_.files.FullPath(programFolderText);
  // Checked before existence, since a link to a present folder would pass that test.
  if (IsLinkedFolder(env_, vars_.ProgramPath)) {
    throw GeneralError(
        ProgramPathMessage(vars_.ProgramPath,
                           "является ссылкой на другую папку. Укажите саму папку программы, на которую "
                           "указывает ссылка."));
  }
  if (!env_.files.FolderExists(vars_.ProgramPath)) {
    // A folder missing under its own name but present with "_" added was left renamed, so an
    // unfinished journal is reported in preference to a plain "not found".
    const std::string aside = WithoutTrailingSeparator(vars_.ProgramPath) + "_";
    if (env_.files.FolderExists(aside)) RefuseAfterInterruptedRun();
    throw GeneralError(ProgramPathMessage(vars_.ProgramPath, "не найден!"));
  }
  const auto driveType = env_.files.GetDriveType(env_.files.VolumeRoot(vars_.ProgramPath));
  if (driveType != platform::kDriveRemovable && driveType != platform::kDriveFixed) {
    throw GeneralError(ProgramPathMessage(vars_.ProgramPath, "не является локальным!"));
  }
  vars_.ClientPath = JoinPath(vars_.ProgramPath, "Program");
  vars_.ServerPath = JoinPath(vars_.ProgramPath, "DB_Data");
  vars_.TempPath = FreeTemporaryTreePath(env_, vars_.ProgramPath);
  vars_.NewPath = JoinPath(vars_.TempPath, "New");
  vars_.OldPath = JoinPath(vars_.TempPath, "Old");
  vars_.BackupClientPath = JoinPath(vars_.OldPath, "Program");
  vars_.BackupServerPath = JoinPath(vars_.OldPath, "DB_Data");
  vars_.BackupOtherPath = JoinPath(vars_.OldPath, "Other");
  // Detection fills a local record, so if it throws, serverParams_ keeps its former content and is
  // not marked as filled.
  TFBServParams detected;
  DetectFirebirdServer(env_, detected);
  serverParams_ = detected;
  serverParamsFilled_ = true;
  vars_.DatabaseString = profile.ServerPrefix + JoinPath(vars_.ServerPath, profile.DatabaseFile);
  // Has to follow the detection, whose RootPath gives the server's bin folder to search.
  vars_.ClientLibrary = FindClientLibrary(env_, profile.ClientLibrary, serverParams_.RootPath);
  // Each flag is cleared before its test, so a test that throws cannot leave the answer of an
  // earlier installation standing. A part counts as found by its main file, not by its folder: an
  // empty "DB_Data" is no server part.
  vars_.ClientPartFound = false;
  vars_.ClientPartFound = env_.files.FileExists(JoinPath(vars_.ClientPath, profile.ClientExe));
  vars_.ServerPartFound = false;
  vars_.ServerPartFound = env_.files.FileExists(JoinPath(vars_.ServerPath, profile.DatabaseFile));
  LogAndRepaint("Завершена инициализация переменных");
}

}  // namespace updater
