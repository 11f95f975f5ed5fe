// The main window's layout on Qt: its controls in the places, sizes and
// fonts of the design, its menus, its tab order and its plain look. The
// rest of the view is in uMain.cpp.

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/SearchAnimation.h"
#include "app/WindowLook.h"
#include "app/uMain.h"
#include "window/ProjectProfiles.h"

namespace updater::app {
namespace {

// No Qt layout arranges the controls: they are placed by hand in this fixed area, and the strips
// have to add up. The connection group takes 123, the log 302, the bevel 6 and the button panel
// 42, which makes 473.
constexpr int kClientWidth = 476;
constexpr int kClientHeight = 473;

// left and top are in the parent's coordinates. No layout sizes the label, so adjustSize has to
// follow the text and the font: it measures the one in the other.
QLabel* DesignLabel(const char* text, int left, int top, QWidget* parent, const char* name) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(WindowFont(true));
  SetTextColour(label, SystemWindowColour());
  label->adjustSize();
  label->move(left, top);
  return label;
}

// A plain text control without a frame: the log pane and the status caption.
QPlainTextEdit* TextPane(QWidget* parent, const char* name) {
  auto* pane = new QPlainTextEdit(parent);
  pane->setObjectName(QString::fromLatin1(name));
  pane->setReadOnly(true);
  return pane;
}

}  // namespace

// Each control is owned by its Qt parent, so the members are plain pointers that nobody deletes by
// hand. This has to run before SetTabOrder and LoadPicture, which use those pointers.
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

  // Siblings stack in order of creation, so Img has to come before the labels and edits of the
  // group to lie beneath them. Its area ends at 2 + 472 = 474 and 15 + 106 = 121, which leaves 2
  // pixels of the 476 by 123 group as a border.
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

  lPassword = DesignLabel("Пароль:", 8, 61, gbConnection, "lPassword");
  ePassword = new QLineEdit(gbConnection);
  ePassword->setObjectName(QStringLiteral("ePassword"));
  ePassword->setFont(WindowFont(false));
  ePassword->setGeometry(8, 77, 145, 21);
  ePassword->setEchoMode(QLineEdit::Password);
  // Character 42 is the asterisk, shown in place of the style's own mask sign.
  ePassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  Label1 = DesignLabel("(требуется при обновлении сервера)", 8, 99, gbConnection, "Label1");

  gbLog = new QGroupBox(QString::fromUtf8(" Лог работы "), client);
  gbLog->setObjectName(QStringLiteral("gbLog"));
  gbLog->setGeometry(0, 123, kClientWidth, kClientHeight - 123 - 42 - 6);
  gbLog->setFont(WindowFont(true));
  SetBackground(gbLog, SystemCaptionTextColour());
  mLog = TextPane(gbLog, "mLog");
  mLog->setFont(WindowFont(false));
  // gbLog already has its geometry, so its size can be read before the window is shown: the pane
  // becomes 472 by 285.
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

  // The result picture and the search animation share the left corner of the panel, so both start
  // hidden. Showing one does not hide the other; the caller switches each.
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
  // The unit is the thousandth that ShowProgress takes: 375 fills 37.5 percent of the bar.
  pbProgress->setRange(0, 1000);
  pbProgress->setTextVisible(false);
  pbProgress->hide();

  OKBtn = new QPushButton(QString::fromUtf8("&Старт"), pBtn);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setGeometry(332, 8, 68, 25);
  OKBtn->setToolTip(QString::fromUtf8("Запустить обновление"));

  CancelBtn = new QPushButton(QString::fromUtf8("Выход"), pBtn);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  CancelBtn->setGeometry(404, 8, 68, 25);
  CancelBtn->setToolTip(QString::fromUtf8("Выход из программы"));
}

// Runs before form_ exists. The service entries connected here read form_ only when triggered; the
// project and help entries are connected in the constructor, once form_ is made.
void TfrmMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu1"));

  mmProject = bar->addMenu(QString::fromUtf8("Проект"));
  mmProject->setObjectName(QStringLiteral("mmProject"));
  projectGroup_ = new QActionGroup(this);
  projectGroup_->setExclusive(true);
  for (const window::ProfileEntry& entry : window::ProjectProfiles(std::string())) {
    QAction* item = mmProject->addAction(Text(entry.menuCaption));
    item->setObjectName(Text(entry.menuName));
    item->setCheckable(true);
    projectGroup_->addAction(item);
    // The position in this list is the index that SetProjectEntry, CheckProjectEntry and
    // ProjectEntryClick work with, so it has to follow the order of the profiles.
    projectItems_.push_back(item);
  }

  mmOperations = bar->addMenu(QString::fromUtf8("Сервис"));
  mmOperations->setObjectName(QStringLiteral("mmOperations"));
  engineCommands_ = new QActionGroup(this);
  // These entries are commands, not choices: the group is there so that SetEngineCommandsEnabled
  // can switch them together.
  engineCommands_->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
  struct Entry {
    const char* name;
    const char* caption;
    void (window::MainWindowBehaviour::*handler)();
  };
  for (const Entry& entry :
       {Entry{"mmOperations_Online", "Перевести базу данных в многопользовательский режим (Online)",
              &window::MainWindowBehaviour::mmOperations_OnlineClick},
        Entry{"mmOperations_Shutdown", "Перевести базу данных в однопользовательский режим (Shutdown)",
              &window::MainWindowBehaviour::mmOperations_ShutdownClick},
        Entry{"mmOperations_StartService", "Запустить службу Firebird-сервера",
              &window::MainWindowBehaviour::mmOperations_StartServiceClick},
        Entry{"mmOperations_StopService", "Остановить службу Firebird-сервера",
              &window::MainWindowBehaviour::mmOperations_StopServiceClick}}) {
    QAction* item = mmOperations->addAction(QString::fromUtf8(entry.caption));
    item->setObjectName(QString::fromLatin1(entry.name));
    engineCommands_->addAction(item);
    // The handler is copied into the lambda because the table of entries is gone after the loop.
    // get() is needed since unique_ptr has no ->* operator.
    connect(item, &QAction::triggered, this,
            [this, handler = entry.handler] { (form_.get()->*handler)(); });
  }

  // An entry of the bar itself, without a submenu.
  mmHelp = bar->addAction(QString::fromUtf8("Справка"));
  mmHelp->setObjectName(QStringLiteral("mmHelp"));
}

// Each call puts its second control right after its first, so the pairs form a chain and have to
// be made from its head to its end.
void TfrmMain::SetTabOrder() {
  // The button panel first, then the connection group, then the log.
  setTabOrder(OKBtn, CancelBtn);
  setTabOrder(CancelBtn, mCaptions);
  setTabOrder(mCaptions, eProgramLocation);
  setTabOrder(eProgramLocation, bbProgramLocation);
  setTabOrder(bbProgramLocation, ePassword);
  setTabOrder(ePassword, mLog);
}

// Replaces the bar's whole style sheet, which its drop-down menus inherit as children.
// colour.name() gives the #rrggbb form, so white becomes #ffffff. The second rule keeps the
// selected entry in the highlight colours.
void TfrmMain::SetMenuBackground(const QColor& colour) {
  menuBar()->setStyleSheet(
      QStringLiteral("QMenuBar, QMenu { background-color: %1; }"
                     "QMenuBar::item:selected, QMenu::item:selected {"
                     " background-color: palette(highlight); color: palette(highlighted-text); }")
          .arg(colour.name()));
}
// Strips the design's colours, bold labels, banner and two menu entries from the finished window.
// It needs the controls and menus in place, and nothing here restores the former look.
void TfrmMain::ApplyPlainLook() {
  const QColor face = SystemButtonFaceColour();
  for (QWidget* area : {centralWidget(), static_cast<QWidget*>(gbLog), static_cast<QWidget*>(gbConnection),
                        static_cast<QWidget*>(pBtn)}) {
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
  // actions() returns a copy of the list, so entries can be removed while it is walked. They are
  // found by caption, which has to match the text in CreateMenus. Removal takes an entry off the
  // bar without deleting it, so projectItems_ and mmHelp stay valid.
  for (QAction* entry : menuBar()->actions()) {
    if (entry->text() == project || entry->text() == help) menuBar()->removeAction(entry);
  }
  Img->hide();
  // A text edit fills its inside with Base, not with the Window colour that SetBackground sets.
  // Starting from its current palette keeps the text colour.
  QPalette palette = mCaptions->palette();
  palette.setColor(QPalette::Base, face);
  mCaptions->setPalette(palette);
}

}  // namespace updater::app
