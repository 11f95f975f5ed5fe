// The main window's behaviour: the profiles, Start with its displays, the
// window commands, and the window as the engine's host and error hook. Its
// layout is in MainWindowLayout.cpp.

#include "app/uMain.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QUrl>

#include "app/SearchAnimation.h"
#include "app/WindowLook.h"
#include "core/Errors.h"
#include "core/Path.h"
#include "sys/CriticalErrorBoxesOff.h"
#include "sys/uQpxRout.h"
#include "update/ServiceCommands.h"

namespace updater::app {
namespace {

constexpr char kBusyCaption[] = "Идет обновление...";
constexpr char kBackupCheckDetail[] = "Проверка резервной копии";
constexpr char kSuccessCaption[] = "Обновление прошло успешно.\rЗавершите работу с программой.";
constexpr char kSuccessLogLine[] = "Обновление прошло успешно. Завершите работу с программой.";
constexpr char kRolledBackCaption[] = "Обновление прошло с ошибками!\rОткат изменений завершен.";
constexpr char kRestoreFailedCaption[] = "Обновление прошло с ошибками!\rОткат изменений не завершен!";
constexpr char kOnlineFailedCaption[] =
    "Обновление установлено с ошибками!\rБаза данных осталась в Shutdown!";
constexpr char kAbortedCaption[] = "Обновление прервано!";
constexpr char kRecoveryDeclinedLogLine[] =
    "Восстановление после прерванного запуска отложено пользователем.";
constexpr char kNoProjectWarning[] = "Не выбран проект для обновления.";
constexpr char kFolderPrompt[] = "Выбор папки:";

std::string ReadDefaultPassword(const std::string& settingsPath) {
  if (settingsPath.empty()) return {};
  const QSettings settings(Text(settingsPath), QSettings::IniFormat);
  return settings.value(QStringLiteral("Profiles/DefaultPassword")).toString().toStdString();
}

bool ChooseFolderInDialog(QWidget* owner, const QString& caption, QString& folder) {
  QFileDialog dialog(owner, caption);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) {
    // The operator starts from the current choice: the dialog shows its
    // parent with the folder itself selected (a drive root is shown as is).
    const QFileInfo current(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    if (current.fileName().isEmpty()) {
      dialog.setDirectory(current.filePath());
    } else {
      dialog.setDirectory(current.absolutePath());
      dialog.selectFile(current.fileName());
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
  return true;
}

void OpenInDesktopViewer(platform::Env& env, const std::string& helpFile) {
#ifdef _WIN32
  // The Windows help viewer from the Windows folder; what it makes of the
  // file is its own business.
  const std::string viewer = GetWindowsFolder(env) + "hh.exe";
  QProcess::startDetached(Text(viewer), {Text(helpFile)});
#else
  (void)env;
  QDesktopServices::openUrl(QUrl::fromLocalFile(Text(helpFile)));
#endif
}


class TextPaneLog : public LogPane {
 public:
  explicit TextPaneLog(QPlainTextEdit& pane) : pane_(pane) {}
  void AddLine(const std::string& text) override { pane_.appendPlainText(Text(text)); }

 private:
  QPlainTextEdit& pane_;
};

// What a run that did not return left behind, as the record tells it.
const char* FailureCaption(const RunRecord& run) {
  if (run.rolledBack) return run.restoreComplete ? kRolledBackCaption : kRestoreFailedCaption;
  if (run.installed && run.onlineFailed) return kOnlineFailedCaption;
  return kAbortedCaption;
}

}  // namespace

TfrmMain::TfrmMain(platform::Env& env, const MainWindowSetup& setup, QWidget* parent)
    : QMainWindow(parent), env_(env), setup_(setup), engine_(env, *this) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Updater"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  CreateControls();
  // A single fixed border: the window keeps the size of its design.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  CreateMenus();
  SetTabOrder();
  pane_ = std::make_unique<TextPaneLog>(*mLog);

  // The menu's background brush.
  SetMenuBackground(QColor(255, 255, 255));

  const QString executable =
      setup_.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : setup_.executablePath;
  applicationTitle_ = QFileInfo(executable).completeBaseName().toStdString();
  setWindowTitle(Text(applicationTitle_));

  LoadPictures();
  setWindowTitle(QString::fromUtf8(kChooseProjectCaption));
  log_ = std::make_unique<OperationLog>(env_, *pane_);

  defaultPassword_ = ReadDefaultPassword(setup_.profileSettingsPath);
  profiles_ = ProjectProfiles(defaultPassword_);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::ApplyDefaultProfile() {
  const TProjectProfile& velmora = profiles_.front().profile;
  setWindowTitle(Text(velmora.WindowCaption));
  profile_.ClientLibrary = NativeClientLibrary();
  profile_.DatabaseFile = velmora.DatabaseFile;
  profile_.ClientExe = velmora.ClientExe;
  ePassword->setText(Text(velmora.DefaultPassword));
  eProgramLocation->setText(Text(velmora.DefaultProgramFolder));
  profile_.ServerPrefix = kServerPrefix;
  profile_.FreeSpaceFactor = velmora.FreeSpaceFactor;
  for (std::size_t i = 1; i < projectItems_.size(); ++i) projectItems_[i]->setVisible(false);
  projectItems_.front()->setChecked(true);
  projectItems_.front()->setEnabled(false);
  profile_.ProjectCode = velmora.ProjectCode;
}

void TfrmMain::ApplyProfile(const TProjectProfile& profile) {
  profile_.DatabaseFile = profile.DatabaseFile;
  profile_.ClientExe = profile.ClientExe;
  ePassword->setText(Text(profile.DefaultPassword));
  eProgramLocation->setText(Text(profile.DefaultProgramFolder));
  profile_.FreeSpaceFactor = profile.FreeSpaceFactor;
  profile_.ProjectCode = profile.ProjectCode;
  setWindowTitle(Text(profile.WindowCaption));
}

void TfrmMain::mmProject_CorvessaClick() {
  ApplyProfile(profiles_[1].profile);
}
void TfrmMain::mmProject_DunmiraClick() {
  ApplyProfile(profiles_[2].profile);
}
void TfrmMain::mmProject_BrantelClick() {
  ApplyProfile(profiles_[3].profile);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowDone_) return;
  firstShowDone_ = true;
  if (QScreen* desktop = screen()) {
    move(desktop->availableGeometry().center() - frameGeometry().center() + pos());
  }
  FormShow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // The close box closes the window when Exit could: never while a run or
  // a mode command is under way, which would go on without a window.
  if (!CancelBtn->isEnabled()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}


template <typename Handler>
void TfrmMain::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    AEException(error);
  }
}

void TfrmMain::AEException(const std::exception& error) {
  HandleUnhandledError(error, *this);
}

void TfrmMain::SaveExceptionToLog(const std::string& message) {
  log_->SaveExceptionToLog(message);
}

DialogButton TfrmMain::Ask(const WindowDialog& dialog) {
  if (dialogHook_) return dialogHook_(dialog);
  return ShowWindowDialog(dialog, this);
}

DialogButton TfrmMain::ShowDialog(const DialogRequest& request) {
  return Ask(WindowDialog{StandardDialogCaption(request.kind), true, request});
}

void TfrmMain::ShowErrorBox(const std::string& text) {
  DialogRequest request;
  request.kind = DialogKind::Error;
  request.text = text;
  request.buttons = {DialogButton::Ok};
  Ask(WindowDialog{applicationTitle_, true, request});
}

void TfrmMain::ShowPlainMessage(const std::string& text) {
  DialogRequest request;
  request.kind = DialogKind::Information;
  request.text = text;
  request.buttons = {DialogButton::Ok};
  Ask(WindowDialog{applicationTitle_, false, request});
}

void TfrmMain::SetStatusCaption(const std::string& text) {
  mCaptions->setVisible(true);
  mCaptions->clear();
  mCaptions->setPlainText(DisplayLines(text));
}

// The engine gives the window no time between its reports, so the bar and
// the caption are painted at once, without handling any other event.
void TfrmMain::ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) {
  // After the copy's bar has filled, the run still reads the whole backup
  // back: the caption says why the bar starts again.
  if (phase == ProgressPhase::BackupCheck && done == 0) ShowBusyDetail(kBackupCheckDetail);
  if (total == 0) {
    pbProgress->hide();
    return;
  }
  const int value = static_cast<int>(std::min(done, total) * 1000 / total);
  if (pbProgress->isVisible() && pbProgress->value() == value) return;
  pbProgress->show();
  pbProgress->setValue(value);
  pbProgress->repaint();
}

void TfrmMain::ReportScriptStatement(const std::string& subject) { ShowBusyDetail(subject); }

void TfrmMain::ShowBusyDetail(const std::string& detail) {
  const std::string caption = kBusyCaption + (detail.empty() ? std::string() : "\r" + detail);
  mCaptions->setPlainText(DisplayLines(caption));
  mCaptions->repaint();
}

void TfrmMain::EndProgress(ProgressPhase phase) {
  pbProgress->hide();
  if (phase == ProgressPhase::Script || phase == ProgressPhase::BackupCheck) ShowBusyDetail({});
}

void TfrmMain::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TfrmMain::SetControlsEnabled(bool enabled) {
  gbConnection->setEnabled(enabled);
  pBtn->setEnabled(enabled);
}

TfrmMain::EngineWork::EngineWork(TfrmMain& window) : window_(window) {
  if (window_.engineWork_++ > 0) return;
  window_.SetControlsEnabled(false);
  window_.projectGroup_->setEnabled(false);
  window_.engineCommands_->setEnabled(false);
}

TfrmMain::EngineWork::~EngineWork() {
  if (--window_.engineWork_ > 0) return;
  window_.SetControlsEnabled(true);
  window_.projectGroup_->setEnabled(true);
  window_.engineCommands_->setEnabled(true);
}

void TfrmMain::ShowBusy() {
  SetStatusCaption(kBusyCaption);
  SetTextColour(mCaptions, kMaroon);
  pbProgress->reset();
  pbProgress->hide();
  aProgress->show();
  aProgress->Play();
  Image1->hide();
}

void TfrmMain::HideBusy() {
  aProgress->hide();
  aProgress->Stop();
  pbProgress->hide();
}

void TfrmMain::ShowUpdateResult(bool success, const RunRecord& run) {
  mCaptions->clear();
  if (success) {
    Image1->setPixmap(successBitmap_);
    mCaptions->setPlainText(DisplayLines(kSuccessCaption));
    SetTextColour(mCaptions, kGreen);
    SaveExceptionToLog(kSuccessLogLine);
  } else {
    Image1->setPixmap(errorBitmap_);
    mCaptions->setPlainText(DisplayLines(FailureCaption(run)));
    SetTextColour(mCaptions, kMaroon);
  }
  Image1->show();
  mCaptions->show();
  HideBusy();
  mCaptions->repaint();
}

void TfrmMain::OKBtnClick() {
  Guarded([this] {
    if (profile_.ProjectCode.empty()) {
      DialogRequest warning;
      warning.kind = DialogKind::Warning;
      warning.text = kNoProjectWarning;
      warning.buttons = {DialogButton::Ok};
      ShowDialog(warning);
      throw AbortError();
    }
    rolledBack_ = false;
    ShowBusy();
    ProcessMessages();
    // The inputs come back and the busy display goes, however the run ended,
    // before the hook shows the run's error.
    struct RunEnd {
      TfrmMain& window;
      ~RunEnd() {
        window.ProcessMessages();
        window.HideBusy();
      }
    };
    const RunEnd runEnd{*this};
    const EngineWork work(*this);
    try {
      engine_.RunUpdate(eProgramLocation->text().toStdString(), ePassword->text().toStdString());
    } catch (const InterruptedRunError& interrupted) {
      ProcessMessages();
      try {
        RecoverAfterInterruptedRun(interrupted.Message());
      } catch (const std::exception&) {
        ShowUpdateResult(false, engine_.LastRun());
        throw;
      }
      ShowUpdateResult(false, engine_.LastRun());
      throw AbortError();
    } catch (const std::exception&) {
      ProcessMessages();
      ShowUpdateResult(false, engine_.LastRun());
      throw;
    }
    ShowUpdateResult(true, engine_.LastRun());
  });
}

void TfrmMain::RecoverAfterInterruptedRun(const std::string& message) {
  DialogRequest question;
  question.kind = DialogKind::Warning;
  question.text = message + "\r\rВыполнить восстановление сейчас?";
  question.buttons = {DialogButton::Yes, DialogButton::No};
  question.enterAnswer = DialogButton::No;
  question.escapeAnswer = DialogButton::No;
  question.closeAnswer = DialogButton::No;
  if (ShowDialog(question) != DialogButton::Yes) {
    SaveExceptionToLog(kRecoveryDeclinedLogLine);
    throw AbortError();
  }
  engine_.RecoverInterruptedRun(eProgramLocation->text().toStdString(),
                                ePassword->text().toStdString());
  DialogRequest done;
  done.kind = DialogKind::Information;
  done.text = "Восстановление после прерванного запуска завершено. Повторите обновление.";
  done.buttons = {DialogButton::Ok};
  ShowDialog(done);
}

void TfrmMain::CancelBtnClick() {
  close();
}

void TfrmMain::bbProgramLocationClick() {
  Guarded([this] {
    // A box that names no existing folder opens the dialog without one.
    QString folder = eProgramLocation->text();
    if (!env_.files.FolderExists(folder.toStdString())) folder.clear();
    const QString caption = QString::fromUtf8(kFolderPrompt);
    bool chosen = false;
    {
      const CriticalErrorBoxesOff quietDrives(env_);
      chosen = folderChooser_ ? folderChooser_(caption, folder)
                              : ChooseFolderInDialog(this, caption, folder);
    }
    if (chosen) eProgramLocation->setText(folder);
  });
}

void TfrmMain::mmOperations_OnlineClick() {
  Guarded([this] {
    const EngineWork work(*this);
    engine_.RunOnlineCommand(eProgramLocation->text().toStdString(), ePassword->text().toStdString());
  });
}

void TfrmMain::mmOperations_ShutdownClick() {
  Guarded([this] {
    const EngineWork work(*this);
    engine_.RunShutdownCommand(eProgramLocation->text().toStdString(),
                               ePassword->text().toStdString());
  });
}

void TfrmMain::mmOperations_StartServiceClick() {
  Guarded([this] {
    RunServiceCommand(env_, engine_, ServiceCommand::Start,
                      [this](const std::string& text) { ShowPlainMessage(text); });
  });
}

void TfrmMain::mmOperations_StopServiceClick() {
  Guarded([this] {
    RunServiceCommand(env_, engine_, ServiceCommand::Stop,
                      [this](const std::string& text) { ShowPlainMessage(text); });
  });
}

void TfrmMain::mmHelpClick() {
  Guarded([this] {
    const std::string helpFile = JoinPath(env_.folders.ExecutableFolder(), "help.chm");
    if (helpOpener_) {
      helpOpener_(helpFile);
    } else {
      OpenInDesktopViewer(env_, helpFile);
    }
  });
}

}  // namespace updater::app
