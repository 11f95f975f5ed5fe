#pragma once
// The updater's main window on Qt: the controls of the design, its menus
// and its message boxes. It only presents: what the window does lives in
// the toolkit-free behaviour it owns, to which its controls report.

#include <QMainWindow>
#include <QPixmap>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MessageBoxes.h"
#include "platform/Env.h"
#include "window/MainView.h"
#include "window/MainWindowBehaviour.h"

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

namespace updater::app {

class SearchAnimation;

struct MainWindowSetup {
  // The profile settings file (DefaultPassword); may be missing.
  std::string profileSettingsPath;
  // The program file whose base name is the application title; empty: the
  // running program.
  QString executablePath;
};

class TfrmMain : public QMainWindow, public window::MainView {
  Q_OBJECT
 public:
  // The window's creation: controls and menus, then the behaviour's part
  // (pictures from the package, a new log file). Raises GeneralError for a
  // picture that cannot be loaded and LogIoError for a log that cannot be
  // created.
  TfrmMain(platform::Env& env, const MainWindowSetup& setup, QWidget* parent = nullptr);
  ~TfrmMain() override;

  window::MainWindowBehaviour& Form() { return *form_; }
  void ApplyDefaultProfile() { form_->ApplyDefaultProfile(); }
  const std::string& ApplicationTitle() const { return form_->ApplicationTitle(); }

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

  // The view.
  void SetTitle(const std::string& text) override;
  std::string ProgramFolderText() override;
  void SetProgramFolderText(const std::string& text) override;
  std::string PasswordText() override;
  void SetPasswordText(const std::string& text) override;
  void ShowCaption(const std::string& text, window::CaptionTone tone) override;
  bool LoadPicture(window::Picture picture, const std::string& bmpBytes) override;
  void ShowResultPicture(window::Picture picture) override;
  void HideResultPicture() override;
  void SetSearchAnimation(bool playing) override;
  void ShowProgress(int thousandths) override;
  void HideProgress() override;
  void SetInputsEnabled(bool enabled) override;
  void SetEngineCommandsEnabled(bool enabled) override;
  void SetProjectEntry(std::size_t index, bool visible, bool enabled) override;
  void CheckProjectEntry(std::size_t index) override;
  void ApplyPlainLook() override;
  DialogButton Ask(const WindowDialog& dialog) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  void OpenHelp(const window::HelpRequest& request) override;
  void ProcessMessages() override;
  void Close() override;
  void AddLine(const std::string& text) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateMenus();
  void SetTabOrder();
  void SetMenuBackground(const QColor& colour);

  bool centred_ = false;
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

  DialogHook dialogHook_;
  FolderChooser folderChooser_;
  HelpOpener helpOpener_;

  // Last: it is made when the controls are there, and goes first.
  std::unique_ptr<window::MainWindowBehaviour> form_;
};

}  // namespace updater::app
