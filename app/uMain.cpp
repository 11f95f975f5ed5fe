#include "app/uMain.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShowEvent>
#include <QUrl>

#include "app/SearchAnimation.h"
#include "core/Errors.h"
#include "core/Path.h"
#include "server/uFbService.h"
#include "sys/CriticalErrorBoxesOff.h"
#include "sys/uQpxRout.h"

namespace updater::app {
namespace {

constexpr int kClientWidth = 476;
constexpr int kClientHeight = 473;

const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);

constexpr char kBusyCaption[] = "Идет обновление...";
constexpr char kSuccessCaption[] = "Обновление прошло успешно.\rЗавершите работу с программой.";
constexpr char kSuccessLogLine[] = "Обновление прошло успешно. Завершите работу с программой.";
constexpr char kRolledBackCaption[] = "Обновление прошло с ошибками!\rОткат изменений завершен.";
constexpr char kAbortedCaption[] = "Обновление прервано!";
constexpr char kNoProjectWarning[] = "Не выбран проект для обновления.";
constexpr char kFolderPrompt[] = "Выбор папки:";

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// The system colours of the design, as this platform's palette has them.
QColor SystemWindowColour() {
  return QApplication::palette().color(QPalette::Base);
}
QColor SystemWindowTextColour() {
  return QApplication::palette().color(QPalette::WindowText);
}
QColor SystemButtonFaceColour() {
  return QApplication::palette().color(QPalette::Button);
}
// A palette has no caption text colour: the classic white it has on Windows.
QColor SystemCaptionTextColour() {
  return QColor(255, 255, 255);
}

void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Sets the colour for every state, so that a disabled control keeps it.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

QFont WindowFont(bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  font.setBold(bold);
  return font;
}

QFont CaptionFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  font.setBold(true);
  return font;
}

QLabel* DesignLabel(const char* text, int left, int top, QWidget* parent, const char* name) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(WindowFont(true));
  SetTextColour(label, SystemWindowColour());
  label->adjustSize();
  label->move(left, top);
  return label;
}

// Messages break their lines with a lone CR.
QString DisplayLines(const std::string& text) {
  QString shown = Text(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QChar('\r'), QChar('\n'));
  return shown;
}

QPixmap LoadPicture(platform::Env& env, const char* name) {
  const std::optional<std::string> bytes = env.resources.Find("IMAGES", name);
  QPixmap picture;
  if (!bytes || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                      static_cast<uint>(bytes->size()), "BMP")) {
    throw GeneralError(std::string("Не удалось загрузить рисунок \"") + name +
                       "\" из ресурсов программы.");
  }
  return picture;
}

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

// A plain text control without a frame: the log pane and the status caption.
QPlainTextEdit* TextPane(QWidget* parent, const char* name) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setObjectName(QString::fromLatin1(name));
  pane->setReadOnly(true);
  return pane;
}

class TextPaneLog : public LogPane {
 public:
  explicit TextPaneLog(QPlainTextEdit& pane) : pane_(pane) {}
  void AddLine(const std::string& text) override { pane_.appendPlainText(Text(text)); }

 private:
  QPlainTextEdit& pane_;
};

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

void TfrmMain::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("frmMainClient"));
  client->setFixedSize(kClientWidth, kClientHeight);
  client->setFont(WindowFont(false));
  setCentralWidget(client);
  SetBackground(client, SystemWindowColour());

  gbConnection = new QGroupBox(QString::fromUtf8(" Подключение  "), client);
  gbConnection->setObjectName(QStringLiteral("gbConnection"));
  gbConnection->setGeometry(0, 0, kClientWidth, 123);
  gbConnection->setFont(WindowFont(true));
  SetBackground(gbConnection, SystemCaptionTextColour());

  Img = new QLabel(gbConnection);
  Img->setObjectName(QStringLiteral("Img"));
  Img->setGeometry(2, 15, 472, 106);
  Img->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  lProgramLocation = DesignLabel("Путь к обновляемой программе:", 8, 17, gbConnection, "lProgramLocation");
  eProgramLocation = new QLineEdit(gbConnection);
  eProgramLocation->setObjectName(QStringLiteral("eProgramLocation"));
  eProgramLocation->setFont(WindowFont(false));
  eProgramLocation->setGeometry(8, 32, 430, 21);
  bbProgramLocation = new QPushButton(QStringLiteral("..."), gbConnection);
  bbProgramLocation->setObjectName(QStringLiteral("bbProgramLocation"));
  bbProgramLocation->setFont(WindowFont(false));
  bbProgramLocation->setGeometry(443, 30, 24, 24);
  connect(bbProgramLocation, &QPushButton::clicked, this, &TfrmMain::bbProgramLocationClick);

  lPassword = DesignLabel("Пароль:", 8, 61, gbConnection, "lPassword");
  ePassword = new QLineEdit(gbConnection);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  ePassword->setFont(WindowFont(false));
  ePassword->setGeometry(8, 77, 145, 21);
  ePassword->setEchoMode(QLineEdit::Password);
  ePassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Label1 = DesignLabel("(требуется при обновлении сервера)", 8, 99, gbConnection, "Label1");

  gbLog = new QGroupBox(QString::fromUtf8(" Лог работы "), client);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  gbLog->setGeometry(0, 123, kClientWidth, kClientHeight - 123 - 42 - 6);
  gbLog->setFont(WindowFont(true));
  SetBackground(gbLog, SystemCaptionTextColour());
  mLog = TextPane(gbLog, "mLog");
  mLog->setFont(WindowFont(false));
  mLog->setGeometry(2, 15, gbLog->width() - 4, gbLog->height() - 17);
  mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Bevel1 = new QFrame(client);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setGeometry(0, kClientHeight - 42 - 6, kClientWidth, 6);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);

  pBtn = new QFrame(client);
  pBtn->setObjectName(QStringLiteral("pBtn"));
  pBtn->setGeometry(0, kClientHeight - 42, kClientWidth, 42);
  pBtn->setFrameShape(QFrame::NoFrame);
  SetBackground(pBtn, SystemCaptionTextColour());

  Image1 = new QLabel(pBtn);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 49, 42);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->hide();

  aProgress = new SearchAnimation(pBtn);
  aProgress->setObjectName(QStringLiteral("aProgress"));
  aProgress->setGeometry(0, 0, 41, 41);
  aProgress->hide();

  mCaptions = TextPane(pBtn, "mCaptions");
  mCaptions->setGeometry(49, 5, 280, 32);
  mCaptions->setFrameShape(QFrame::NoFrame);
  mCaptions->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mCaptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mCaptions->setFont(CaptionFont());
  SetTextColour(mCaptions, kMaroon);

  // Under the status caption: how far the backup or the restore has come.
  pbProgress = new QProgressBar(pBtn);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setGeometry(49, 37, 280, 4);
  pbProgress->setRange(0, 1000);
  pbProgress->setTextVisible(false);
  pbProgress->hide();

  OKBtn = new QPushButton(QString::fromUtf8("&Старт"), pBtn);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(332, 8, 68, 25);
  OKBtn->setToolTip(QString::fromUtf8("Запустить обновление"));
  connect(OKBtn, &QPushButton::clicked, this, &TfrmMain::OKBtnClick);

  CancelBtn = new QPushButton(QString::fromUtf8("Выход"), pBtn);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(404, 8, 68, 25);
  CancelBtn->setToolTip(QString::fromUtf8("Выход из программы"));
  connect(CancelBtn, &QPushButton::clicked, this, &TfrmMain::CancelBtnClick);
}

void TfrmMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  mmProject = bar->addMenu(QString::fromUtf8("Проект"));
  mmProject->setObjectName(QStringLiteral("mmProject"));
  projectGroup_ = new QActionGroup(this);
  projectGroup_->setExclusive(true);
  for (const ProfileEntry& entry : ProjectProfiles(std::string())) {
    QAction* item = mmProject->addAction(Text(entry.menuCaption));
    item->setObjectName(Text(entry.menuName));
    item->setCheckable(true);
    projectGroup_->addAction(item);
    projectItems_.push_back(item);
  }
  connect(projectItems_[1], &QAction::triggered, this, &TfrmMain::mmProject_CorvessaClick);
  connect(projectItems_[2], &QAction::triggered, this, &TfrmMain::mmProject_DunmiraClick);
  connect(projectItems_[3], &QAction::triggered, this, &TfrmMain::mmProject_BrantelClick);

  mmOperations = bar->addMenu(QString::fromUtf8("Сервис"));
  mmOperations->setObjectName(QStringLiteral("mmOperations"));
  struct Entry {
    const char* name;
    const char* caption;
    void (TfrmMain::*handler)();
  };
  for (const Entry& entry :
       {Entry{"mmOperations_Online", "Перевести базу данных в многопользовательский режим (Online)",
              &TfrmMain::mmOperations_OnlineClick},
        Entry{"mmOperations_Shutdown", "Перевести базу данных в однопользовательский режим (Shutdown)",
              &TfrmMain::mmOperations_ShutdownClick},
        Entry{"mmOperations_StartService", "Запустить службу Firebird-сервера",
              &TfrmMain::mmOperations_StartServiceClick},
        Entry{"mmOperations_StopService", "Остановить службу Firebird-сервера",
              &TfrmMain::mmOperations_StopServiceClick}}) {
    QAction* item = mmOperations->addAction(QString::fromUtf8(entry.caption));
    item->setObjectName(QString::fromLatin1(entry.name));
    connect(item, &QAction::triggered, this, entry.handler);
  }

  // An entry of the bar itself, without a submenu.
  mmHelp = bar->addAction(QString::fromUtf8("Справка"));
  mmHelp->setObjectName(QStringLiteral("mmHelp"));
  connect(mmHelp, &QAction::triggered, this, &TfrmMain::mmHelpClick);
}

void TfrmMain::SetTabOrder() {
  // The button panel first, then the connection group, then the log.
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, mCaptions);
  setTabOrder(mCaptions, eProgramLocation);
  setTabOrder(eProgramLocation, bbProgramLocation);
  setTabOrder(bbProgramLocation, ePassword);
  setTabOrder(ePassword, mLog);
}

void TfrmMain::LoadPictures() {
  // The banner is drawn at the top left of the logo area, which cuts it at
  // the right edge.
  Img->setPixmap(LoadPicture(env_, "LOGOTYPE"));
  successBitmap_ = LoadPicture(env_, "SUCCESS");
  errorBitmap_ = LoadPicture(env_, "ERRORS");
  Image1->setPixmap(successBitmap_);
}

void TfrmMain::SetMenuBackground(const QColor& colour) {
  menuBar()->setStyleSheet(
      QStringLiteral("QMenuBar, QMenu { background-color: %1; }"
                     "QMenuBar::item:selected, QMenu::item:selected {"
                     " background-color: palette(highlight); color: palette(highlighted-text); }")
          .arg(colour.name()));
}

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

void TfrmMain::FormShow() {
  // Only the default project takes the plain look; the comparison is exact.
  if (profile_.ProjectCode != kDefaultProjectCode) return;
  setWindowTitle(Text(applicationTitle_));
  const QColor face = SystemButtonFaceColour();
  for (QWidget* area : {centralWidget(), static_cast<QWidget*>(gbLog),
                        static_cast<QWidget*>(gbConnection), static_cast<QWidget*>(pBtn)}) {
    SetBackground(area, face);
  }
  for (QLabel* label : {lPassword, lProgramLocation, Label1}) {
    SetTextColour(label, SystemWindowTextColour());
    QFont font = label->font();
    font.setBold(false);
    label->setFont(font);
  }
  SetMenuBackground(face);
  const QString project = QString::fromUtf8("Проект");
  const QString help = QString::fromUtf8("Справка");
  for (QAction* entry : menuBar()->actions()) {
    if (entry->text() == project || entry->text() == help) menuBar()->removeAction(entry);
  }
  Img->hide();
  QPalette palette = mCaptions->palette();
  palette.setColor(QPalette::Base, face);
  mCaptions->setPalette(palette);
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

void TfrmMain::ReportProgress(ProgressPhase, std::uint64_t done, std::uint64_t total) {
  if (total == 0 || done >= total) {
    pbProgress->hide();
    return;
  }
  pbProgress->show();
  pbProgress->setValue(static_cast<int>(done * 1000 / total));
}

void TfrmMain::ProcessMessages() {
  QCoreApplication::processEvents();
}

void TfrmMain::SetControlsEnabled(bool enabled) {
  gbConnection->setEnabled(enabled);
  pBtn->setEnabled(enabled);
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

void TfrmMain::ShowUpdateResult(bool success) {
  mCaptions->clear();
  if (success) {
    Image1->setPixmap(successBitmap_);
    mCaptions->setPlainText(DisplayLines(kSuccessCaption));
    SetTextColour(mCaptions, kGreen);
    SaveExceptionToLog(kSuccessLogLine);
  } else {
    Image1->setPixmap(errorBitmap_);
    mCaptions->setPlainText(DisplayLines(rolledBack_ ? kRolledBackCaption : kAbortedCaption));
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
    SetControlsEnabled(false);
    // The inputs come back and the busy display goes, however the run ended,
    // before the hook shows the run's error.
    struct RunEnd {
      TfrmMain& window;
      ~RunEnd() {
        window.SetControlsEnabled(true);
        window.ProcessMessages();
        window.HideBusy();
      }
    } runEnd{*this};
    try {
      engine_.RunUpdate(eProgramLocation->text().toStdString(), ePassword->text().toStdString());
    } catch (const InterruptedRunError& interrupted) {
      ProcessMessages();
      try {
        RecoverAfterInterruptedRun(interrupted.Message());
      } catch (const std::exception&) {
        ShowUpdateResult(false);
        throw;
      }
      ShowUpdateResult(false);
      throw AbortError();
    } catch (const std::exception&) {
      ProcessMessages();
      ShowUpdateResult(false);
      throw;
    }
    ShowUpdateResult(true);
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
  if (ShowDialog(question) != DialogButton::Yes) throw AbortError();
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
    SetControlsEnabled(false);
    try {
      engine_.RunOnlineCommand(eProgramLocation->text().toStdString(), ePassword->text().toStdString());
    } catch (const std::exception&) {
      SetControlsEnabled(true);
      throw;
    }
    SetControlsEnabled(true);
  });
}

void TfrmMain::mmOperations_ShutdownClick() {
  Guarded([this] {
    SetControlsEnabled(false);
    try {
      engine_.RunShutdownCommand(eProgramLocation->text().toStdString(),
                                 ePassword->text().toStdString());
    } catch (const std::exception&) {
      SetControlsEnabled(true);
      throw;
    }
    SetControlsEnabled(true);
  });
}

TFBServParams TfrmMain::ServiceServerParams() {
  // Before any run or mode command has looked, the service commands look
  // for the server themselves rather than act on an empty record.
  if (engine_.HasServerParams()) return engine_.ServerParams();
  TFBServParams detected;
  DetectFirebirdServer(env_, detected);
  return detected;
}

void TfrmMain::mmOperations_StartServiceClick() {
  Guarded([this] {
    StartFirebirdService(env_, ServiceServerParams(), true,
                         [this](const std::string& text) { ShowPlainMessage(text); });
  });
}

void TfrmMain::mmOperations_StopServiceClick() {
  Guarded([this] {
    StopFirebirdService(env_, ServiceServerParams(), true,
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
