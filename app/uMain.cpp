// The main window's view on Qt: what the behaviour asks, shown with Qt's
// widgets. Its layout is in MainWindowLayout.cpp.

#include "app/uMain.h"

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
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>

#include "app/SearchAnimation.h"
#include "app/WindowLook.h"

namespace updater::app {
namespace {

// folder is both the starting point and the result. It is written only when the operator accepts a
// choice, so a cancelled dialog leaves it as it was.
bool ChooseFolderInDialog(QWidget* owner, const QString& caption, QString& folder) {
  QFileDialog dialog(owner, caption);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty()) {
    // The operator starts from the current choice: the dialog shows its
    // parent with the folder itself selected (a drive root is shown as is).
    const QFileInfo current(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
    // cleanPath has dropped a trailing separator, so "/opt/data/" gives the name "data" and the
    // dialog opens on "/opt" with it selected. A root has no name and is opened itself.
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

}  // namespace

// The order matters: controls, menus and tab order first, then the behaviour, which gets this
// window as its view and may call it at once, and last the connections that lead to the behaviour.
TfrmMain::TfrmMain(platform::Env& env, const MainWindowSetup& setup, QWidget* parent)
    : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Updater"));
  // CustomizeWindowHint turns off the default title bar buttons, so only the hints listed here
  // apply: there is a close box but no minimise or maximise button.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  CreateControls();
  // A single fixed border: the window keeps the size of its design.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  CreateMenus();
  SetTabOrder();
  // The menu's background brush.
  SetMenuBackground(QColor(255, 255, 255));

  window::MainWindowSetup formSetup;
  formSetup.profileSettingsPath = setup.profileSettingsPath;
  formSetup.executablePath = (setup.executablePath.isEmpty() ? QCoreApplication::applicationFilePath()
                                                             : setup.executablePath)
                                 .toStdString();
  form_ = std::make_unique<window::MainWindowBehaviour>(env, formSetup, *this);

  connect(OKBtn, &QPushButton::clicked, this, [this] { form_->OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { form_->CancelBtnClick(); });
  connect(bbProgramLocation, &QPushButton::clicked, this, [this] { form_->bbProgramLocationClick(); });
  for (std::size_t i = 0; i < projectItems_.size(); ++i) {
    // i is captured by value, so each entry keeps its own index after the loop has moved on.
    connect(projectItems_[i], &QAction::triggered, this, [this, i] { form_->ProjectEntryClick(i); });
  }
  connect(mmHelp, &QAction::triggered, this, [this] { form_->mmHelpClick(); });
}

TfrmMain::~TfrmMain() = default;

// Centring happens once, so a window the operator has moved stays there when shown again. FormShow
// is called at every show event, not just the first.
void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!centred_) {
    centred_ = true;
    if (QScreen* desktop = screen()) {
      // The move adds the distance between the two centres to the present position. With a screen
      // centre of (959, 519) and a 476 by 500 frame at (100, 100), whose centre is (337, 349), the
      // window goes to (722, 270).
      move(desktop->availableGeometry().center() - frameGeometry().center() + pos());
    }
  }
  form_->FormShow();
}

// The close box and Close() both arrive here, so CanClose can refuse either. An ignored event
// leaves the window open.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!form_->CanClose()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TfrmMain::SetTitle(const std::string& text) { setWindowTitle(Text(text)); }

std::string TfrmMain::ProgramFolderText() { return eProgramLocation->text().toStdString(); }

void TfrmMain::SetProgramFolderText(const std::string& text) { eProgramLocation->setText(Text(text)); }

std::string TfrmMain::PasswordText() { return ePassword->text().toStdString(); }

void TfrmMain::SetPasswordText(const std::string& text) { ePassword->setText(Text(text)); }

void TfrmMain::ShowCaption(const std::string& text, window::CaptionTone tone) {
  mCaptions->setVisible(true);
  mCaptions->setPlainText(DisplayLines(text));
  SetTextColour(mCaptions, tone == window::CaptionTone::Green ? kGreen : kMaroon);
  // repaint draws at once instead of waiting for the event loop, so the caption appears even while
  // the caller keeps this thread busy.
  mCaptions->repaint();
}

// Returns false when the bytes cannot be read as a BMP, and then leaves the present pictures
// alone. Success goes into Image1 straight away, though loading does not show it; Errors is only
// kept for ShowResultPicture.
bool TfrmMain::LoadPicture(window::Picture picture, const std::string& bmpBytes) {
  QPixmap loaded;
  if (!loaded.loadFromData(reinterpret_cast<const uchar*>(bmpBytes.data()),
                           static_cast<uint>(bmpBytes.size()), "BMP")) {
    return false;
  }
  switch (picture) {
    case window::Picture::Logotype:
      // The banner is drawn at the top left of the logo area, which cuts it
      // at the right edge.
      Img->setPixmap(loaded);
      break;
    case window::Picture::Success:
      successBitmap_ = loaded;
      Image1->setPixmap(successBitmap_);
      break;
    case window::Picture::Errors: errorBitmap_ = loaded; break;
  }
  return true;
}

void TfrmMain::ShowResultPicture(window::Picture picture) {
  Image1->setPixmap(picture == window::Picture::Errors ? errorBitmap_ : successBitmap_);
  Image1->show();
}

void TfrmMain::HideResultPicture() { Image1->hide(); }

void TfrmMain::SetSearchAnimation(bool playing) {
  aProgress->setVisible(playing);
  if (playing) {
    aProgress->Play();
  } else {
    aProgress->Stop();
  }
}

void TfrmMain::ShowProgress(int thousandths) {
  pbProgress->show();
  // QProgressBar ignores a value outside its range of 0 to 1000, so the bar would then stay where
  // it was.
  pbProgress->setValue(thousandths);
  pbProgress->repaint();
}

void TfrmMain::HideProgress() { pbProgress->hide(); }

// Disabling a container disables the controls in it, the exit button included. The log is in
// neither container, so it can still be scrolled, and the menus are switched by
// SetEngineCommandsEnabled.
void TfrmMain::SetInputsEnabled(bool enabled) {
  gbConnection->setEnabled(enabled);
  pBtn->setEnabled(enabled);
}

void TfrmMain::SetEngineCommandsEnabled(bool enabled) {
  projectGroup_->setEnabled(enabled);
  engineCommands_->setEnabled(enabled);
}

void TfrmMain::SetProjectEntry(std::size_t index, bool visible, bool enabled) {
  // at() throws std::out_of_range for an index without an entry.
  projectItems_.at(index)->setVisible(visible);
  projectItems_.at(index)->setEnabled(enabled);
}

// The group is exclusive, so the entry checked before is unchecked. setChecked does not emit
// triggered, so ProjectEntryClick is not called from here.
void TfrmMain::CheckProjectEntry(std::size_t index) { projectItems_.at(index)->setChecked(true); }

DialogButton TfrmMain::Ask(const WindowDialog& dialog) {
  if (dialogHook_) return dialogHook_(dialog);
  return ShowWindowDialog(dialog, this);
}

// The choosers work on a copy, so folder changes only when a choice is confirmed, whatever a
// chooser does to its argument.
bool TfrmMain::ChooseFolder(const std::string& caption, std::string& folder) {
  QString chosen = Text(folder);
  const bool confirmed = folderChooser_ ? folderChooser_(Text(caption), chosen)
                                        : ChooseFolderInDialog(this, Text(caption), chosen);
  if (confirmed) folder = chosen.toStdString();
  return confirmed;
}

void TfrmMain::OpenHelp(const window::HelpRequest& request) {
  if (helpOpener_) {
    helpOpener_(request.file);
    return;
  }
  // No hh.exe here: the desktop's own viewer opens the file.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Text(request.file)));
}

// Handlers of waiting events run inside this call, so a click or a close request can reach the
// behaviour before the call returns to it.
void TfrmMain::ProcessMessages() { QCoreApplication::processEvents(); }

void TfrmMain::Close() { close(); }

void TfrmMain::AddLine(const std::string& text) { mLog->appendPlainText(Text(text)); }

}  // namespace updater::app
