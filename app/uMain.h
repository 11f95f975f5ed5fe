#pragma once
// The updater's main window: the project profiles, the Start and Exit
// buttons with the run's displays, the log pane and the service menu. It is
// the update engine's host, and the error hook of every handler.

#include <QMainWindow>
#include <QPixmap>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MessageBoxes.h"
#include "app/ProjectProfiles.h"
#include "log/ErrorHook.h"
#include "log/LogPane.h"
#include "log/OperationLog.h"
#include "platform/Env.h"
#include "update/UpdateHost.h"
#include "update/uUpdate.h"

class QAction;
class QActionGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace updater::app {

class SearchAnimation;

struct MainWindowSetup {
  // The profile settings file (DefaultPassword); may be missing.
  std::string profileSettingsPath;
  // The program file whose base name is the application title; empty: the
  // running program.
  QString executablePath;
};

class TfrmMain : public QMainWindow, public UpdateHost, public ErrorHookHost {
  Q_OBJECT
 public:
  // The window's creation: controls, menus, pictures from the package and a
  // new log file. Raises GeneralError for a picture that cannot be loaded
  // and LogIoError for a log that cannot be created.
  TfrmMain(platform::Env& env, const MainWindowSetup& setup, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // The default profile and the settings of the whole program run.
  void ApplyDefaultProfile();

  // Every box the window shows goes through the hook when one is set: tests
  // answer the boxes there.
  using DialogHook = std::function<DialogButton(const WindowDialog& dialog)>;
  void SetDialogHook(DialogHook hook) { dialogHook_ = std::move(hook); }
  // The folder dialog: given the caption and the folder to open on (empty
  // when the box names none), true with the folder when one was confirmed.
  using FolderChooser = std::function<bool(const QString& caption, QString& folder)>;
  void SetFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
  // Opens the help file in the desktop's viewer.
  using HelpOpener = std::function<void(const std::string& helpFile)>;
  void SetHelpOpener(HelpOpener opener) { helpOpener_ = std::move(opener); }

  const std::string& ApplicationTitle() const { return applicationTitle_; }
  bool RolledBack() const { return rolledBack_; }
  const std::string& LogFilePath() const { return log_->FilePath(); }
  UpdateEngine& Engine() { return engine_; }

  // The engine's host.
  const ProfileValues& Profile() override { return profile_; }
  void SetRolledBack(bool rolledBack) override { rolledBack_ = rolledBack; }
  void SaveExceptionToLog(const std::string& message) override;
  DialogButton ShowDialog(const DialogRequest& request) override;
  void SetStatusCaption(const std::string& text) override;
  LogPane& ScriptLog() override { return *pane_; }
  void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) override;
  void ReportScriptStatement(const std::string& subject) override;
  void EndProgress(ProgressPhase phase) override;
  void ProcessMessages() override;

  // The error hook's box: the application title over the text.
  void ShowErrorBox(const std::string& text) override;
  // Every error that escapes a handler ends here.
  void AEException(const std::exception& error);

  void SetControlsEnabled(bool enabled);
  // The final display of a run: success, or the failure caption that tells
  // what the run left behind.
  void ShowUpdateResult(bool success, const RunRecord& run);
  // Offers the recovery from a run that died (the message tells of it) and
  // runs it when the operator agrees; raises AbortError when not.
  void RecoverAfterInterruptedRun(const std::string& message);

 public slots:
  void OKBtnClick();
  void CancelBtnClick();
  void bbProgramLocationClick();
  void mmProject_CorvessaClick();
  void mmProject_DunmiraClick();
  void mmProject_BrantelClick();
  void mmOperations_OnlineClick();
  void mmOperations_ShutdownClick();
  void mmOperations_StartServiceClick();
  void mmOperations_StopServiceClick();
  void mmHelpClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void SetTabOrder();
  void LoadPictures();
  void FormShow();
  void ApplyProfile(const TProjectProfile& profile);
  void ShowBusy();
  // The busy caption with a second line telling what runs now, or without.
  void ShowBusyDetail(const std::string& detail);
  void HideBusy();
  void SetMenuBackground(const QColor& colour);
  DialogButton Ask(const WindowDialog& dialog);
  void ShowPlainMessage(const std::string& text);
  // Runs a handler; an error it raises goes to the hook.
  template <typename Handler>
  void Guarded(Handler&& handler);

  // While the engine works on an installation (a run, its recovery, a mode
  // command), nothing else may start engine work or change the profile it
  // reads: the inputs, the project entries and the service entries are
  // disabled, and only the outermost end enables them again.
  class EngineWork {
   public:
    explicit EngineWork(TfrmMain& window);
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;

   private:
    TfrmMain& window_;
  };
  int engineWork_ = 0;

  platform::Env& env_;
  MainWindowSetup setup_;
  std::string applicationTitle_;
  std::string defaultPassword_;
  std::vector<ProfileEntry> profiles_;

  // The active profile values that the engine reads.
  ProfileValues profile_;
  bool rolledBack_ = false;
  bool firstShowDone_ = false;

  QPixmap successBitmap_;
  QPixmap errorBitmap_;

  // Controls, named as the window designer names them.
  QGroupBox* gbConnection = nullptr;
  QLabel* Img = nullptr;
  QLabel* lProgramLocation = nullptr;
  QLineEdit* eProgramLocation = nullptr;
  QPushButton* bbProgramLocation = nullptr;
  QLabel* lPassword = nullptr;
  QLineEdit* ePassword = nullptr;
  QLabel* Label1 = nullptr;
  QGroupBox* gbLog = nullptr;
  QPlainTextEdit* mLog = nullptr;
  QFrame* Bevel1 = nullptr;
  QFrame* pBtn = nullptr;
  QLabel* Image1 = nullptr;
  SearchAnimation* aProgress = nullptr;
  QPlainTextEdit* mCaptions = nullptr;
  QProgressBar* pbProgress = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;

  QMenu* mmProject = nullptr;
  QActionGroup* projectGroup_ = nullptr;
  std::vector<QAction*> projectItems_;
  QMenu* mmOperations = nullptr;
  QActionGroup* engineCommands_ = nullptr;  // the "Сервис" entries
  QAction* mmHelp = nullptr;

  std::unique_ptr<LogPane> pane_;
  std::unique_ptr<OperationLog> log_;
  UpdateEngine engine_;

  DialogHook dialogHook_;
  FolderChooser folderChooser_;
  HelpOpener helpOpener_;
};

}  // namespace updater::app
