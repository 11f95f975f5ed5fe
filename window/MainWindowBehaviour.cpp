/*
 * Turns the operator's clicks into engine work, and the engine's reports back into calls on the
 * view. The handlers that reach the engine run inside Guarded, which passes an error to the error
 * hook once the handler's locals have been unwound. The engine reads the chosen project from
 * profile_ through the host interface, while the folder and password are read from the view when a
 * command needs them. EngineWork locks the inputs during a run or mode command, and the same flag
 * then refuses closing. captionTone_ and progressShown_ carry the display's state from one report
 * to the next.
 */
#include "window/MainWindowBehaviour.h"

#include <algorithm>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/CriticalErrorBoxesOff.h"
#include "sys/uQpxRout.h"
#include "update/ProfileTable.h"
#include "update/ServiceCommands.h"
#include "window/ProfileSettings.h"

namespace updater::window {
namespace {

constexpr char kBusyCaption[] = "Идет обновление...";
constexpr char kBackupCheckDetail[] = "Проверка резервной копии";
constexpr char kSuccessLogLine[] = "Обновление прошло успешно. Завершите работу с программой.";
constexpr char kRecoveryDeclinedLogLine[] =
    "Восстановление после прерванного запуска отложено пользователем.";
constexpr char kNoProjectWarning[] = "Не выбран проект для обновления.";
constexpr char kFolderPrompt[] = "Выбор папки:";

// The base name of a program file: no folder, no extension.
std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension goes, and a leading dot is kept: "C:\App\Tool.v2.exe" gives "Tool.v2",
  // and ".cfg" stays ".cfg".
  const auto dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

}  // namespace

// The switch has no default, so a value outside the listed outcomes reaches the last return and
// reads as an interrupted update.
const char* FinalCaption(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Updated: return "Обновление прошло успешно.\rЗавершите работу с программой.";
    case RunOutcome::UpdatedLeftInShutdown:
      return "Обновление установлено с ошибками!\rБаза данных осталась в Shutdown!";
    case RunOutcome::Refused:
    case RunOutcome::NothingChanged: return "Обновление прервано!";
    case RunOutcome::NothingChangedLeftInShutdown:
      return "Обновление прервано!\rБаза данных осталась в Shutdown!";
    case RunOutcome::RolledBack: return "Обновление прошло с ошибками!\rОткат изменений завершен.";
    case RunOutcome::RolledBackLeftInShutdown:
      return "Откат изменений завершен.\rБаза данных осталась в Shutdown!";
    case RunOutcome::RestoreIncomplete:
      return "Обновление прошло с ошибками!\rОткат изменений не завершен!";
    case RunOutcome::LiveFilesUncertain: return "Обновление прервано!\rФайлы установки могли измениться!";
    case RunOutcome::FolderLeftAside:
      return "Обновление прервано!\rПапка программы не возвращена на место!";
  }
  return "Обновление прервано!";
}

// The engine receives this object as its host while log_ is still null, so nothing may write to
// the log before the constructor's body has created it. An error from the pictures or the log
// leaves the constructor, and no window behaviour exists then.
MainWindowBehaviour::MainWindowBehaviour(platform::Env& env, const MainWindowSetup& setup, MainView& view)
    : env_(env), view_(view), engine_(env, *this) {
  applicationTitle_ = BaseNameOf(setup.executablePath);
  view_.SetTitle(applicationTitle_);
  LoadPictures();
  view_.SetTitle(kChooseProjectCaption);
  log_ = std::make_unique<OperationLog>(env_, view_);
  profiles_ = ProjectProfiles(ReadDefaultPassword(env_, setup.profileSettingsPath));
}

MainWindowBehaviour::~MainWindowBehaviour() = default;

void MainWindowBehaviour::LoadPictures() {
  struct Named {
    Picture picture;
    const char* name;
  };
  // The logotype is drawn at once; the result pictures are kept, and Image1
  // starts out holding the success picture.
  for (const Named& each : {Named{Picture::Logotype, "LOGOTYPE"}, Named{Picture::Success, "SUCCESS"},
                            Named{Picture::Errors, "ERRORS"}}) {
    // A missing resource and bytes the view refuses end the same way: the first such picture stops
    // the creation.
    const std::optional<std::string> bytes = env_.resources.Find("IMAGES", each.name);
    if (!bytes || !view_.LoadPicture(each.picture, *bytes)) {
      throw GeneralError(std::string("Не удалось загрузить рисунок \"") + each.name +
                         "\" из ресурсов программы.");
    }
  }
}

void MainWindowBehaviour::ApplyDefaultProfile() {
  // The table must not be empty; its first entry is the default project.
  const TProjectProfile& velmora = profiles_.front().profile;
  view_.SetTitle(velmora.WindowCaption);
  // The client library and the server prefix are set only here. ApplyProfile leaves them alone, so
  // they hold for whichever project is chosen later.
  profile_.ClientLibrary = NativeClientLibrary();
  profile_.DatabaseFile = velmora.DatabaseFile;
  profile_.ClientExe = velmora.ClientExe;
  view_.SetPasswordText(velmora.DefaultPassword);
  view_.SetProgramFolderText(velmora.DefaultProgramFolder);
  profile_.ServerPrefix = kServerPrefix;
  profile_.FreeSpaceFactor = velmora.FreeSpaceFactor;
  // The other projects are hidden but left enabled, while the default entry is visible, checked
  // and disabled.
  for (std::size_t i = 1; i < profiles_.size(); ++i) view_.SetProjectEntry(i, false, true);
  view_.CheckProjectEntry(0);
  view_.SetProjectEntry(0, true, false);
  profile_.ProjectCode = velmora.ProjectCode;
}

// Overwrites both input boxes, so a folder or password typed for the previous project is lost when
// another one is chosen.
void MainWindowBehaviour::ApplyProfile(const TProjectProfile& profile) {
  profile_.DatabaseFile = profile.DatabaseFile;
  profile_.ClientExe = profile.ClientExe;
  view_.SetPasswordText(profile.DefaultPassword);
  view_.SetProgramFolderText(profile.DefaultProgramFolder);
  profile_.FreeSpaceFactor = profile.FreeSpaceFactor;
  profile_.ProjectCode = profile.ProjectCode;
  view_.SetTitle(profile.WindowCaption);
}

void MainWindowBehaviour::ProjectEntryClick(std::size_t index) {
  // The default entry has no handler of its own: it only checks itself.
  if (index >= profiles_.size()) return;
  view_.CheckProjectEntry(index);
  if (index == 0) return;
  Guarded([&] { ApplyProfile(profiles_[index].profile); });
}

void MainWindowBehaviour::FormShow() {
  if (firstShowDone_) return;
  // Set before the project test, so a first display with another project also uses up the one
  // chance for the plain look.
  firstShowDone_ = true;
  // Only the default project takes the plain look; the comparison is exact.
  if (profile_.ProjectCode != kDefaultProjectCode) return;
  view_.SetTitle(applicationTitle_);
  view_.ApplyPlainLook();
}

// Catches std::exception and what derives from it; anything else thrown passes through to the
// caller.
template <typename Handler>
void MainWindowBehaviour::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    AEException(error);
  }
}

void MainWindowBehaviour::AEException(const std::exception& error) { HandleUnhandledError(error, *this); }

void MainWindowBehaviour::SaveExceptionToLog(const std::string& message) {
  log_->SaveExceptionToLog(message);
}

void MainWindowBehaviour::FlushLog() { log_->Flush(); }

DialogButton MainWindowBehaviour::ShowDialog(const DialogRequest& request) {
  return view_.Ask(WindowDialog{StandardDialogCaption(request.kind), true, request});
}

void MainWindowBehaviour::ShowErrorBox(const std::string& text) {
  DialogRequest request;
  request.kind = DialogKind::Error;
  request.text = text;
  request.buttons = {DialogButton::Ok};
  view_.Ask(WindowDialog{applicationTitle_, true, request});
}

void MainWindowBehaviour::ShowPlainMessage(const std::string& text) {
  DialogRequest request;
  request.kind = DialogKind::Information;
  request.text = text;
  request.buttons = {DialogButton::Ok};
  view_.Ask(WindowDialog{applicationTitle_, false, request});
}

// Uses the tone of the last display: maroon from ShowBusy on, green after a successful run until
// the next one starts.
void MainWindowBehaviour::SetStatusCaption(const std::string& text) {
  view_.ShowCaption(text, captionTone_);
}

void MainWindowBehaviour::ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) {
  // After the copy's bar has filled, the run still reads the whole backup
  // back: the caption says why the bar starts again.
  if (phase == ProgressPhase::BackupCheck && done == 0) ShowBusyDetail(kBackupCheckDetail);
  // An unknown total has no ratio and would divide by zero, so the bar is hidden. The reset to -1
  // makes the next value count as new, even 0.
  if (total == 0) {
    view_.HideProgress();
    progressShown_ = -1;
    return;
  }
  // Capping done at total keeps the value within 0 to 1000. The division rounds down: 500 of 2000
  // gives 250, and 1999 of 2000 gives 999, so the bar is full only when done reaches total.
  const int value = static_cast<int>(std::min(done, total) * 1000 / total);
  // Painting the bar costs more than a step of the copy: only a new value
  // is painted.
  if (value == progressShown_) return;
  progressShown_ = value;
  view_.ShowProgress(value);
}

void MainWindowBehaviour::ReportScriptStatement(const std::string& subject) { ShowBusyDetail(subject); }

void MainWindowBehaviour::ShowBusyDetail(const std::string& detail) {
  view_.ShowCaption(kBusyCaption + (detail.empty() ? std::string() : "\r" + detail), captionTone_);
}

void MainWindowBehaviour::EndProgress(ProgressPhase phase) {
  view_.HideProgress();
  progressShown_ = -1;
  // These two phases put a detail line under the busy caption; it is taken off here so that it
  // does not outlive the phase.
  if (phase == ProgressPhase::Script || phase == ProgressPhase::BackupCheck) ShowBusyDetail({});
}

void MainWindowBehaviour::ProcessMessages() { view_.ProcessMessages(); }

void MainWindowBehaviour::SetControlsEnabled(bool enabled) {
  // CanClose reads this flag, so locking the inputs also keeps Exit from closing the window.
  inputsEnabled_ = enabled;
  view_.SetInputsEnabled(enabled);
}

MainWindowBehaviour::EngineWork::EngineWork(MainWindowBehaviour& window) : window_(window) {
  // Counts nested holders: the first takes the count from 0 to 1 and locks, and an inner one finds
  // 1 and changes nothing. The destructor unlocks only when the count is back at 0.
  if (window_.engineWork_++ > 0) return;
  window_.SetControlsEnabled(false);
  window_.view_.SetEngineCommandsEnabled(false);
}

MainWindowBehaviour::EngineWork::~EngineWork() {
  if (--window_.engineWork_ > 0) return;
  window_.SetControlsEnabled(true);
  window_.view_.SetEngineCommandsEnabled(true);
}

void MainWindowBehaviour::ShowBusy() {
  // The tone must be reset before the caption is shown, since a previous success leaves it green.
  captionTone_ = CaptionTone::Maroon;
  view_.ShowCaption(kBusyCaption, captionTone_);
  view_.HideProgress();
  progressShown_ = -1;
  view_.SetSearchAnimation(true);
  view_.HideResultPicture();
}

// Leaves the caption and the result picture alone, so it can run again after ShowUpdateResult
// without wiping the final display.
void MainWindowBehaviour::HideBusy() {
  view_.SetSearchAnimation(false);
  view_.HideProgress();
  progressShown_ = -1;
}

void MainWindowBehaviour::ShowUpdateResult(RunOutcome outcome) {
  // Only a plain Updated counts as success. An update that left the database in shutdown gets the
  // error picture, the maroon caption and no success line in the log.
  const bool success = outcome == RunOutcome::Updated;
  view_.ShowResultPicture(success ? Picture::Success : Picture::Errors);
  captionTone_ = success ? CaptionTone::Green : CaptionTone::Maroon;
  view_.ShowCaption(FinalCaption(outcome), captionTone_);
  HideBusy();
  if (success) SaveExceptionToLog(kSuccessLogLine);
}

void MainWindowBehaviour::OKBtnClick() {
  Guarded([this] {
    // Checked before the busy display starts, so there is nothing to take down when no project is
    // chosen.
    if (profile_.ProjectCode.empty()) {
      DialogRequest warning;
      warning.kind = DialogKind::Warning;
      warning.text = kNoProjectWarning;
      warning.buttons = {DialogButton::Ok};
      ShowDialog(warning);
      throw AbortError();
    }
    ShowBusy();
    ProcessMessages();
    // The inputs come back and the busy display goes, however the run ended,
    // before the hook shows the run's error.
    struct RunEnd {
      MainWindowBehaviour& window;
      ~RunEnd() {
        window.ProcessMessages();
        window.HideBusy();
      }
    };
    // Declared before the EngineWork so that it is destroyed after it: the inputs are enabled
    // first, then pending messages are handled and the busy display goes.
    const RunEnd runEnd{*this};
    const EngineWork work(*this);
    const std::string folder = view_.ProgramFolderText();
    try {
      // The engine can stop by returning, by AbortError or by another error. Each path shows its
      // final display from LastRun before the error travels on to Guarded.
      engine_.RunUpdate(folder, view_.PasswordText());
    } catch (const InterruptedRunError& interrupted) {
      ProcessMessages();
      try {
        RecoverAfterInterruptedRun(interrupted.Message());
      } catch (const std::exception&) {
        // The enum needs its namespace here because the local struct RunEnd hides it. An error
        // that leaves the recovery is shown as a failed run and raised again unchanged.
        ShowUpdateResult(OutcomeOf(updater::RunEnd::Failed, engine_.LastRun()));
        throw;
      }
      // A finished recovery is still shown as an aborted run, because no update was made; the
      // operator has to press Start again. The AbortError raised next is not caught by the
      // handlers below, which cover only the try block.
      ShowUpdateResult(OutcomeOf(updater::RunEnd::Aborted, engine_.LastRun()));
      throw AbortError();
    } catch (const AbortError&) {
      ProcessMessages();
      ShowUpdateResult(OutcomeOf(updater::RunEnd::Aborted, engine_.LastRun()));
      throw;
    } catch (const std::exception&) {
      ProcessMessages();
      ShowUpdateResult(OutcomeOf(updater::RunEnd::Failed, engine_.LastRun()));
      throw;
    }
    // Returning normally does not by itself mean success: OutcomeOf also weighs what LastRun
    // recorded.
    ShowUpdateResult(OutcomeOf(updater::RunEnd::Returned, engine_.LastRun()));
  });
}

void MainWindowBehaviour::RecoverAfterInterruptedRun(const std::string& message) {
  DialogRequest question;
  question.kind = DialogKind::Warning;
  question.text = message + "\r\rВыполнить восстановление сейчас?";
  question.buttons = {DialogButton::Yes, DialogButton::No};
  // Enter, Escape and the close box all answer No, so the recovery starts only on an explicit Yes.
  question.enterAnswer = DialogButton::No;
  question.escapeAnswer = DialogButton::No;
  question.closeAnswer = DialogButton::No;
  if (ShowDialog(question) != DialogButton::Yes) {
    SaveExceptionToLog(kRecoveryDeclinedLogLine);
    throw AbortError();
  }
  // Reads the boxes again; they have been locked since the run began, so the operator cannot have
  // changed them in between.
  engine_.RecoverInterruptedRun(view_.ProgramFolderText(), view_.PasswordText());
  DialogRequest done;
  done.kind = DialogKind::Information;
  done.text = "Восстановление после прерванного запуска завершено. Повторите обновление.";
  done.buttons = {DialogButton::Ok};
  ShowDialog(done);
}

void MainWindowBehaviour::CancelBtnClick() {
  if (CanClose()) view_.Close();
}

void MainWindowBehaviour::bbProgramLocationClick() {
  Guarded([this] {
    // A box that names no existing folder opens the dialog without one.
    std::string folder = view_.ProgramFolderText();
    if (!env_.files.FolderExists(folder)) folder.clear();
    bool chosen = false;
    {
      // The inner block limits this object's life to the folder dialog; it is gone before the box
      // is written.
      const CriticalErrorBoxesOff quietDrives(env_);
      chosen = view_.ChooseFolder(kFolderPrompt, folder);
    }
    // A cancelled dialog leaves the box as it was, even when its text named no existing folder.
    if (chosen) view_.SetProgramFolderText(folder);
  });
}

void MainWindowBehaviour::mmOperations_OnlineClick() {
  Guarded([this] {
    // Released during unwinding, so the inputs are enabled again before the hook shows an error.
    const EngineWork work(*this);
    engine_.RunOnlineCommand(view_.ProgramFolderText(), view_.PasswordText());
  });
}

void MainWindowBehaviour::mmOperations_ShutdownClick() {
  Guarded([this] {
    const EngineWork work(*this);
    engine_.RunShutdownCommand(view_.ProgramFolderText(), view_.PasswordText());
  });
}

void MainWindowBehaviour::mmOperations_StartServiceClick() {
  Guarded([this] {
    // The command's messages come through the callback and appear under the application title.
    RunServiceCommand(env_, engine_, ServiceCommand::Start,
                      [this](const std::string& text) { ShowPlainMessage(text); });
  });
}

void MainWindowBehaviour::mmOperations_StopServiceClick() {
  Guarded([this] {
    RunServiceCommand(env_, engine_, ServiceCommand::Stop,
                      [this](const std::string& text) { ShowPlainMessage(text); });
  });
}

void MainWindowBehaviour::mmHelpClick() {
  Guarded([this] {
    HelpRequest help;
    // The name is appended without a separator, so GetWindowsFolder has to return the folder with
    // its trailing one.
    help.viewer = GetWindowsFolder(env_) + "hh.exe";
    help.file = JoinPath(env_.folders.ExecutableFolder(), "help.chm");
    view_.OpenHelp(help);
  });
}

}  // namespace updater::window
