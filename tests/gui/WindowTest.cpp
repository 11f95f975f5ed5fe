// The updater window driven as an operator drives it, over the update engine
// on the simulated machine: Start on its paths, the looks, the profiles, the
// folder picker, the service menu and the message boxes.

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/MessageBoxes.h"
#include "app/SearchAnimation.h"
#include "app/uMain.h"
#include "update/RunOutcome.h"
#include "core/Errors.h"
#include "core/Path.h"
#include "platform/Processes.h"
#include "platform/ServiceControl.h"
#include "tests/gui/SimInstallation.h"

using updater::DialogButton;
using updater::DialogKind;
using updater::DialogRequest;
using updater::app::TfrmMain;
using updater::app::WindowDialog;
using updater::guitest::SimInstallation;

// finalCaptions_data puts a RunRecord in a QTest column and finalCaptions fetches it back, so the
// type has to be known to Qt's meta-type system. The macro specialises a Qt template and therefore
// stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(updater::RunRecord)

namespace {

const QString kAborted = QString::fromUtf8("Обновление прервано!");
// The caption for a rollback that restored everything. When restoreComplete is false a different
// second line is expected, spelled out in finalCaptions_data.
const QString kRolledBack = QString::fromUtf8("Обновление прошло с ошибками!\nОткат изменений завершен.");
const QString kSucceeded = QString::fromUtf8("Обновление прошло успешно.\nЗавершите работу с программой.");
// The words of kSucceeded with a space in place of the line break. LogLines splits the log at line
// breaks, so a text with a break in it could never match one log line.
const QString kSuccessLogLine = QString::fromUtf8(
    "Обновление прошло успешно. Завершите работу с программой.");

// The entries that start engine work or change the profile it reads.
const QStringList kEngineEntries = {"mmOperations_Online", "mmOperations_Shutdown",
                                    "mmOperations_StartService", "mmOperations_StopService",
                                    "mmProject_Corvessa"};

// A box as the window showed it, and what the window looked like then.
struct ShownBox {
  // Held by value, so the request can still be examined after the window has closed the box and
  // gone on.
  WindowDialog dialog;
  // Taken before the box is answered. It shows whether the final display was already up when the
  // box appeared, which the caption after Start cannot tell.
  QString captionThen;
  bool inputsEnabledThen = false;
};

// The window over a simulated installation, its boxes answered here.
class WindowFixture {
 public:
  // The simulated machine must exist before the window, whose constructor takes its environment
  // and loads the package's pictures. With applyDefaultProfile false the window stays without a
  // project, the state startWithNoProject needs. An empty settingsPath means no settings file is
  // named.
  explicit WindowFixture(bool applyDefaultProfile = true, const std::string& settingsPath = {})
      : window_(install_.env(), Setup(settingsPath)) {
    if (applyDefaultProfile) window_.ApplyDefaultProfile();
    // The hook stands in for the real message boxes, so a test never waits for a person. It
    // captures this, which ties it to the fixture's address.
    window_.SetDialogHook([this](const WindowDialog& dialog) {
      // The box is recorded before answer is called, so an answer function already finds the
      // current box in boxes: at a run's first question boxes.size() is 1, not 0.
      // entriesChosenDuringARunChangeNothing tells the first box from later ones by this.
      boxes.push_back({dialog, Caption(), Child<QPushButton>("OKBtn")->isEnabled()});
      return answer ? answer(dialog) : Agree(dialog);
    });
  }

  // The operator goes on wherever asked.
  static DialogButton Agree(const WindowDialog& dialog) {
    // Yes wins wherever it is offered, whatever the box's own default: {Yes, No} gives Yes,
    // although Enter on the confirmation would give No. A box without Yes, such as {Ok}, gives Ok.
    const auto& buttons = dialog.request.buttons;
    return std::find(buttons.begin(), buttons.end(), DialogButton::Yes) != buttons.end() ? DialogButton::Yes
                                                                                         : DialogButton::Ok;
  }

  static updater::app::MainWindowSetup Setup(const std::string& settingsPath) {
    updater::app::MainWindowSetup setup;
    setup.profileSettingsPath = settingsPath;
    return setup;
  }

  template <typename T>
  T* Child(const char* name) {
    // Looked up by object name and type together, so the names in the tests must match those the
    // window gives its controls. A control that is absent ends the whole program through qFatal
    // instead of handing a null pointer to the caller.
    T* child = window_.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  QAction* Action(const char* name) { return Child<QAction>(name); }

  QString Caption() { return Child<QPlainTextEdit>("mCaptions")->toPlainText(); }
  QStringList LogLines() {
    // Empty parts are dropped, so an empty log gives an empty list rather than one empty line, and
    // a trailing line break does not become last(). Callers that use last() rely on the log
    // holding at least one line.
    return Child<QPlainTextEdit>("mLog")->toPlainText().split('\n', Qt::SkipEmptyParts);
  }
  void SetFolder(const std::string& folder) {
    Child<QLineEdit>("eProgramLocation")->setText(QString::fromStdString(folder));
  }
  // click() runs the connected handler before it returns, so the tests read the outcome straight
  // after Start without waiting. Questions met on the way are answered inside this call by the
  // dialog hook.
  void Start() { Child<QPushButton>("OKBtn")->click(); }

  std::vector<ShownBox> BoxesOfKind(DialogKind kind) const {
    std::vector<ShownBox> found;
    for (const ShownBox& box : boxes) {
      if (box.dialog.request.kind == kind) found.push_back(box);
    }
    return found;
  }
  // The error boxes of the hook carry the program's title.
  std::vector<ShownBox> HookBoxes() const {
    std::vector<ShownBox> found;
    for (const ShownBox& box : BoxesOfKind(DialogKind::Error)) {
      // The caption is what separates the two sorts of error box: a failure that reaches the hook
      // is titled with the program's name, while the installation's own error box in rolledBackRun
      // is titled "Error" and is left out here.
      if (box.dialog.caption == window_.ApplicationTitle()) found.push_back(box);
    }
    return found;
  }

  QImage ShownPicture() { return Child<QLabel>("Image1")->pixmap().toImage(); }
  // Gives the package's picture in a form that can be compared with the label's. QImage equality
  // takes the format into account, and the shown image has been through a pixmap, so the decoded
  // BMP is converted to the shown image's format first.
  QImage PackagePicture(const char* name) {
    // The result is dereferenced without a test for absence, so name must be a picture the
    // simulated package holds: LOGOTYPE, SUCCESS or ERRORS.
    const auto bytes = install_.env().resources.Find("IMAGES", name);
    return QImage::fromData(QByteArray::fromStdString(*bytes), "BMP")
        .convertToFormat(ShownPicture().format());
  }

  // The state the window must return to however a run or command ended. A failed QVERIFY here
  // leaves this helper, not the test that called it: the failure is recorded and the caller goes
  // on with its next line.
  void ExpectIdleInputs() {
    QVERIFY(Child<QPushButton>("OKBtn")->isEnabled());
    QVERIFY(Child<QLineEdit>("eProgramLocation")->isEnabled());
    auto* animation = Child<updater::app::SearchAnimation>("aProgress");
    // isVisibleTo asks whether the control would show if the window did. Many tests never show the
    // window, and there isVisible would be false whatever the run had done to the control.
    QVERIFY(!animation->isVisibleTo(&window_));
    QVERIFY(!animation->IsPlaying());
    QVERIFY(!Child<QProgressBar>("pbProgress")->isVisibleTo(&window_));
  }

  // Declared before window_ on purpose: members are built in this order and destroyed in reverse,
  // so the machine outlives the window that works on its environment.
  SimInstallation install_;
  TfrmMain window_;
  std::vector<ShownBox> boxes;
  // Left empty, the hook falls back to Agree. Tests set it to refuse or to act during a run, and
  // assign nullptr to return to agreeing.
  std::function<DialogButton(const WindowDialog&)> answer;
};

// Reads the palette's Text role, the one an edit field draws its text with. The result captions
// are told apart by it: (0, 128, 0) after success and (128, 0, 0) after failure.
QColor TextColour(QWidget* widget) { return widget->palette().color(QPalette::Text); }

}  // namespace

// QTest runs the private slots in the order of declaration and calls a slot ending in _data first
// to supply the rows of its namesake. Each test builds its own window or box, and each row does so
// again, so nothing carries over from one to the next. Within a test the usual path is to set the
// folder, press Start or trigger a menu entry, and then compare the recorded boxes, the caption,
// the log and the files.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void creationStopsWithoutThePictures();
  void startWithNoProject();
  void startAnsweredNo();
  void runFailingBeforeInstallation();
  void successfulRun();
  void rolledBackRun();
  void startAfterADeadRunOffersTheRecovery();
  void finalCaptions_data();
  void finalCaptions();
  void entriesChosenDuringARunChangeNothing_data();
  void entriesChosenDuringARunChangeNothing();
  void looksAtFirstDisplay_data();
  void looksAtFirstDisplay();
  void tabOrder();
  void switchingProfiles_data();
  void switchingProfiles();
  void defaultPasswordFromTheSettingsFile();
  void folderPicker_data();
  void folderPicker();
  void modeCommandOnAFolderWithoutServerPart_data();
  void modeCommandOnAFolderWithoutServerPart();
  void serviceCommands_data();
  void serviceCommands();
  void serviceCommandWithoutServer();
  void helpOpensTheFileBesideTheProgram();
  void messageBoxAnswers_data();
  void messageBoxAnswers();
};

void WindowTest::creationStopsWithoutThePictures() {
  // A program without its package: the window is not created, and the
  // error names the first picture.
  updater::platform::sim::SimMachine machine;
  // The machine is used bare, without the SimInstallation that would add the package, so the
  // picture lookup has nothing to find. An exception of another type is not caught here and fails
  // the test as well.
  try {
    TfrmMain window(machine.env(), updater::app::MainWindowSetup{});
    // Reached only when the constructor returned. QFAIL records the failure and returns from the
    // test.
    QFAIL("the window was created");
  } catch (const updater::GeneralError& error) {
    QVERIFY(error.Message().find("LOGOTYPE") != std::string::npos);
  }
}

void WindowTest::startWithNoProject() {
  // Before the default profile is applied no project is chosen.
  WindowFixture fixture(false);
  fixture.SetFolder(fixture.install_.ProgramFolder());
  fixture.Start();

  QCOMPARE(fixture.boxes.size(), 1u);
  const DialogRequest& warning = fixture.boxes[0].dialog.request;
  QCOMPARE(warning.kind, DialogKind::Warning);
  QCOMPARE(QString::fromStdString(warning.text), QString::fromUtf8("Не выбран проект для обновления."));
  QCOMPARE(warning.buttons, std::vector<DialogButton>{DialogButton::Ok});
  // The caption and the picture are still untouched, which shows that the refusal came before the
  // run's display began, not that a run started and was aborted.
  QCOMPARE(fixture.Caption(), QString());
  QVERIFY(!fixture.Child<QLabel>("Image1")->isVisibleTo(&fixture.window_));
  QVERIFY(fixture.LogLines().isEmpty());
  // QFileInfo gives size 0 for a missing file as well as for an empty one, so the check holds
  // whether or not the log file has been created; what matters is that nothing was written to it.
  QCOMPARE(QFileInfo(QString::fromStdString(fixture.window_.Form().LogFilePath())).size(), 0);
  fixture.ExpectIdleInputs();
}

void WindowTest::startAnsweredNo() {
  WindowFixture fixture;
  fixture.window_.show();
  fixture.SetFolder(fixture.install_.ProgramFolder());
  // The close box does nothing while the run is under way.
  bool closedDuringRun = true;
  // close() is called from inside the question, the one moment at which the test has control while
  // the run is under way. It returns false when the window refuses the close event.
  // closedDuringRun starts as true, so the test also fails if no question ever comes.
  fixture.answer = [&](const WindowDialog&) {
    closedDuringRun = fixture.window_.close();
    return DialogButton::No;
  };
  fixture.Start();
  QVERIFY(!closedDuringRun);
  QVERIFY(fixture.window_.isVisible());

  // The one question, which answers No to every way of leaving it.
  QCOMPARE(fixture.boxes.size(), 1u);
  const DialogRequest& question = fixture.boxes[0].dialog.request;
  QCOMPARE(question.buttons, (std::vector<DialogButton>{DialogButton::Yes, DialogButton::No}));
  // With No behind Enter, Esc and the close box, an installation can begin only by a deliberate
  // choice of Yes.
  QCOMPARE(question.enterAnswer, DialogButton::No);
  QCOMPARE(question.escapeAnswer, DialogButton::No);
  QCOMPARE(question.closeAnswer, DialogButton::No);
  QCOMPARE(fixture.boxes[0].captionThen, QString::fromUtf8("Идет обновление..."));
  QVERIFY(!fixture.boxes[0].inputsEnabledThen);

  QCOMPARE(fixture.Caption(), kAborted);
  QCOMPARE(fixture.ShownPicture(), fixture.PackagePicture("ERRORS"));
  QVERIFY(fixture.Child<QLabel>("Image1")->isVisibleTo(&fixture.window_));
  // The operator's refusal ends the run like a failure, with the aborted caption and the ERRORS
  // picture, but it must not be reported in an error box.
  QVERIFY(fixture.HookBoxes().empty());
  QCOMPARE(SimInstallation::Contents(fixture.install_.ClientFile("Velmora.exe")),
           std::string(updater::guitest::kOldClientProgram));
  fixture.ExpectIdleInputs();
}

void WindowTest::runFailingBeforeInstallation() {
  WindowFixture fixture;
  const std::string missing = fixture.install_.machine().PathIn("Nowhere");
  fixture.SetFolder(missing);
  fixture.Start();

  const std::string message = "Путь к обновляемой программе \"" + missing + "\" не найден!";
  // A single box also proves that the confirmation was never asked: the path is checked before the
  // operator is questioned, so the error is the first thing shown.
  QCOMPARE(fixture.boxes.size(), 1u);
  const ShownBox& box = fixture.boxes[0];
  QCOMPARE(box.dialog.caption, fixture.window_.ApplicationTitle());
  QCOMPARE(box.dialog.request.kind, DialogKind::Error);
  QCOMPARE(box.dialog.request.text, message);
  // The failure display comes first, with the inputs usable again.
  QCOMPARE(box.captionThen, kAborted);
  QVERIFY(box.inputsEnabledThen);
  // The text of the box must also be the end of the last log line. endsWith leaves room for
  // whatever the log puts in front of the message.
  QVERIFY(fixture.LogLines().last().endsWith(QString::fromStdString(message)));
  QCOMPARE(fixture.Caption(), kAborted);
  fixture.ExpectIdleInputs();
}

void WindowTest::successfulRun() {
  WindowFixture fixture;
  fixture.SetFolder(fixture.install_.ProgramFolder());
  // The bar under the caption while the backup is copied and checked.
  auto* bar = fixture.Child<QProgressBar>("pbProgress");
  std::vector<int> shownValues;
  // Values are kept only while the bar is shown, so a reset made while it is hidden does not enter
  // the sequence. valueChanged is emitted on real changes alone, so the same value never follows
  // itself unless a change happened while the bar was hidden.
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) {
    if (bar->isVisibleTo(&fixture.window_)) shownValues.push_back(value);
  });
  fixture.Start();

  QCOMPARE(fixture.boxes.size(), 1u);  // the confirmation, answered Yes
  QCOMPARE(fixture.boxes[0].dialog.request.text.find("КЛИЕНТСКАЯ часть") != std::string::npos, true);
  QCOMPARE(fixture.Caption(), kSucceeded);
  QCOMPARE(TextColour(fixture.Child<QPlainTextEdit>("mCaptions")), QColor(0, 128, 0));
  QCOMPARE(fixture.ShownPicture(), fixture.PackagePicture("SUCCESS"));
  QVERIFY(fixture.LogLines().last().endsWith(kSuccessLogLine));
  QCOMPARE(SimInstallation::Contents(fixture.install_.ClientFile("Velmora.exe")),
           std::string(updater::guitest::kNewClientProgram));
  // Filled by the backup's copy, then from empty once more by its check.
  QVERIFY(!shownValues.empty());
  // The search starts at the second value because the first may itself be 0. For 0, 400, 1000, 0,
  // 500, 1000 it finds the fourth value: the copy is then 0, 400, 1000 and the check 0, 500, 1000.
  // The emptiness check above must come first, since begin() + 1 is not valid on an empty vector.
  const auto checkStart = std::find(shownValues.begin() + 1, shownValues.end(), 0);
  QVERIFY(checkStart != shownValues.end());
  // Each half must rise by itself. Sorting cannot be asked of the whole sequence, because it falls
  // back to 0 where the check begins.
  QVERIFY(std::is_sorted(shownValues.begin(), checkStart));
  QVERIFY(std::is_sorted(checkStart, shownValues.end()));
  // The value just before the restart is the copy's last one, so the bar was full before it was
  // emptied. The last value of all shows the same for the check.
  QCOMPARE(*(checkStart - 1), 1000);
  QCOMPARE(shownValues.back(), 1000);
  fixture.ExpectIdleInputs();

  // Start can be pressed again; a failure then shows the aborted caption.
  fixture.SetFolder(fixture.install_.machine().PathIn("Nowhere"));
  fixture.Start();
  QCOMPARE(fixture.Caption(), kAborted);
  // The colour has to change back along with the caption, or a failure would be told in the green
  // left by the first run.
  QCOMPARE(TextColour(fixture.Child<QPlainTextEdit>("mCaptions")), QColor(128, 0, 0));
}

void WindowTest::rolledBackRun() {
  WindowFixture fixture;
  // The help file cannot be copied into the installation: the program file
  // is already replaced by then, and the rollback restores it.
  fixture.install_.machine().faults().FailPath(
      updater::JoinPath(fixture.install_.NewFolder(), "Velmora.chm"), "CopyFile");
  fixture.SetFolder(fixture.install_.ProgramFolder());
  fixture.Start();

  // The confirmation, then the run's own error box; none from the hook.
  QCOMPARE(fixture.boxes.size(), 2u);
  // Index 0 is the confirmation, which Agree answered with Yes; without that answer the copy and
  // its injected failure would never be reached.
  const ShownBox& installError = fixture.boxes[1];
  QCOMPARE(installError.dialog.request.kind, DialogKind::Error);
  QCOMPARE(installError.dialog.caption, std::string("Error"));
  QVERIFY(fixture.HookBoxes().empty());
  QCOMPARE(fixture.Caption(), kRolledBack);
  // The engine's record and the caption are checked separately, so a window that shows a rollback
  // the engine did not make, or the reverse, is noticed.
  QVERIFY(fixture.window_.Form().Engine().LastRun().rolledBack);
  QCOMPARE(fixture.ShownPicture(), fixture.PackagePicture("ERRORS"));
  QCOMPARE(SimInstallation::Contents(fixture.install_.ClientFile("Velmora.exe")),
           std::string(updater::guitest::kOldClientProgram));
  fixture.ExpectIdleInputs();

  // A further Start that fails before installation no longer tells of a
  // rollback.
  fixture.install_.machine().faults().ClearRules();
  // The fault rules are cleared first, so the missing folder is the sole cause of this failure.
  // The aborted caption then proves that rolledBack from the earlier run no longer decides what is
  // shown.
  fixture.SetFolder(fixture.install_.machine().PathIn("Nowhere"));
  fixture.Start();
  QCOMPARE(fixture.Caption(), kAborted);
}

void WindowTest::startAfterADeadRunOffersTheRecovery() {
  WindowFixture fixture;
  // The journal of a run that died after it found the parts.
  const std::string tree = fixture.install_.ProgramFolder() + "/Tmp$151226100000";
  // The journal lies beside the program folder, not in it: the folder's own path with .journal
  // added.
  const std::string journal = fixture.install_.ProgramFolder() + ".journal";
  // Two tab-separated records, the start of a run and parts-found, with no closed record after
  // them; that absence is what marks the run as dead. The digits in the temporary folder's name
  // follow the start time, 15.12.2026 10:00:00 giving 151226100000. The unnamed stream is
  // destroyed at the end of the statement, so the file is complete before Start reads it.
  std::ofstream(journal, std::ios::binary) << "run\t15.12.2026 10:00:00\t" << tree << "\t1\t0\r\n"
                                           << "parts-found\t15.12.2026 10:00:01\t" << tree << "\r\n";
  fixture.SetFolder(fixture.install_.ProgramFolder());

  // The first Start refuses the offer, the second accepts it and the third updates. The order
  // matters, since each relies on the journal as the one before left it.
  fixture.answer = [](const WindowDialog&) { return DialogButton::No; };
  fixture.Start();
  QCOMPARE(fixture.boxes.size(), 1u);
  const DialogRequest& offer = fixture.boxes[0].dialog.request;
  QVERIFY(offer.text.find("был прерван") != std::string::npos);
  QVERIFY(offer.text.find("Выполнить восстановление сейчас?") != std::string::npos);
  QCOMPARE(offer.enterAnswer, DialogButton::No);
  QCOMPARE(fixture.Caption(), kAborted);
  QVERIFY(fixture.HookBoxes().empty());
  // Putting the recovery off must leave the journal open, or the next Start would have nothing to
  // offer.
  QVERIFY(SimInstallation::Contents(journal).find("closed") == std::string::npos);
  QVERIFY(fixture.LogLines().last().endsWith(
      QString::fromUtf8("Восстановление после прерванного запуска отложено пользователем.")));

  fixture.boxes.clear();
  // Back to Agree, which answers the offer with Yes and the closing information box with Ok.
  fixture.answer = nullptr;
  fixture.Start();
  QCOMPARE(fixture.boxes.size(), 2u);  // the offer, then the end of the recovery
  QCOMPARE(fixture.boxes[1].dialog.request.kind, DialogKind::Information);
  // A Start that recovers does not go on to update: it ends with the aborted caption and the old
  // client still in place, and the operator has to press Start again.
  QCOMPARE(fixture.Caption(), kAborted);
  QVERIFY(SimInstallation::Contents(journal).find("closed") != std::string::npos);
  QCOMPARE(SimInstallation::Contents(fixture.install_.ClientFile("Velmora.exe")),
           std::string(updater::guitest::kOldClientProgram));

  // Recovered: the next Start updates.
  fixture.boxes.clear();
  fixture.Start();
  QCOMPARE(fixture.Caption(), kSucceeded);
  fixture.ExpectIdleInputs();
}

void WindowTest::finalCaptions_data() {
  QTest::addColumn<bool>("returned");
  QTest::addColumn<updater::RunRecord>("run");
  QTest::addColumn<QString>("caption");
  updater::RunRecord installed;
  // The records are filled by hand, so endings that are hard to bring about in a real run can be
  // shown too. The fields not named here keep the defaults of RunRecord.
  installed.initialised = installed.installed = true;
  updater::RunRecord offline = installed;
  // The files were installed but the database was not brought back online. The row expects a
  // caption of its own, neither success nor rollback, that warns of the database left in Shutdown.
  offline.onlineFailed = offline.databaseShutDown = true;
  updater::RunRecord restored;
  restored.initialised = restored.liveFilesChanged = restored.rolledBack = true;
  restored.restoreComplete = true;
  // A copy that differs from restored in restoreComplete alone, so the different second line of
  // its caption can come from that field only.
  updater::RunRecord unrestored = restored;
  unrestored.restoreComplete = false;
  // Initialised, but nothing installed, changed or rolled back: the case that must end in the
  // plain aborted caption.
  updater::RunRecord refused;
  refused.initialised = true;
  QTest::newRow("installed, online") << true << installed << kSucceeded;
  QTest::newRow("installed, online failed")
      << false << offline
      << QString::fromUtf8("Обновление установлено с ошибками!\nБаза данных осталась в Shutdown!");
  QTest::newRow("rolled back, restored") << false << restored << kRolledBack;
  QTest::newRow("rolled back, restore failed")
      << false << unrestored
      << QString::fromUtf8("Обновление прошло с ошибками!\nОткат изменений не завершен!");
  QTest::newRow("refused") << false << refused << kAborted;
}

void WindowTest::finalCaptions() {
  QFETCH(bool, returned);
  QFETCH(updater::RunRecord, run);
  QFETCH(QString, caption);
  WindowFixture fixture;
  // No run takes place. OutcomeOf turns the way the run ended and its record into an outcome, and
  // the window is asked to display it directly.
  fixture.window_.Form().ShowUpdateResult(
      updater::OutcomeOf(returned ? updater::RunEnd::Returned : updater::RunEnd::Failed, run));

  QCOMPARE(fixture.Caption(), caption);
  QCOMPARE(TextColour(fixture.Child<QPlainTextEdit>("mCaptions")),
           returned ? QColor(0, 128, 0) : QColor(128, 0, 0));
  QCOMPARE(fixture.ShownPicture(), fixture.PackagePicture(returned ? "SUCCESS" : "ERRORS"));
  // Showing a success writes one line to the log; showing a failure writes none, as the text of a
  // failure gets there by another path.
  QCOMPARE(fixture.LogLines().size(), returned ? 1 : 0);
}

void WindowTest::entriesChosenDuringARunChangeNothing_data() {
  QTest::addColumn<QString>("entry");
  // One row for each entry, so each is tried in a fresh window and a failure names the entry at
  // fault.
  for (const QString& entry : kEngineEntries) QTest::newRow(qPrintable(entry)) << entry;
}

void WindowTest::entriesChosenDuringARunChangeNothing() {
  QFETCH(QString, entry);
  WindowFixture fixture;
  fixture.SetFolder(fixture.install_.ProgramFolder());
  // At the run's confirmation the operator chooses the entry, then goes on.
  QStringList enabledDuringRun;
  std::string tempPathBefore;
  std::string tempPathAfter;
  // The starting values are the opposite of what is expected, 0 against 1 box and true against
  // false, so the test fails if the answer function is never called.
  std::size_t boxesAfter = 0;
  bool inputsEnabledAfter = true;
  fixture.answer = [&](const WindowDialog& dialog) {
    // Just the first box, the confirmation, carries the experiment. The hook has already stored
    // it, so the size is 1 then, and a later box is simply agreed to.
    if (fixture.boxes.size() > 1) return WindowFixture::Agree(dialog);
    for (const QString& name : kEngineEntries) {
      // The entries must be disabled for the operator. Triggering one below is a second check, for
      // the case that a choice arrives all the same.
      if (fixture.window_.findChild<QAction*>(name)->isEnabled()) enabledDuringRun << name;
    }
    tempPathBefore = fixture.window_.Form().Engine().Variables().TempPath;
    fixture.window_.findChild<QAction*>(entry)->trigger();
    // The engine's temporary path belongs to the run under way. It is read on both sides of the
    // trigger, so that an entry which altered it is caught even if the run still succeeded.
    tempPathAfter = fixture.window_.Form().Engine().Variables().TempPath;
    boxesAfter = fixture.boxes.size();
    inputsEnabledAfter = fixture.Child<QPushButton>("OKBtn")->isEnabled() ||
                         fixture.Child<QPushButton>("CancelBtn")->isEnabled();
    return WindowFixture::Agree(dialog);
  };
  fixture.Start();

  QCOMPARE(enabledDuringRun, QStringList());
  QCOMPARE(boxesAfter, 1u);  // the confirmation only
  QCOMPARE(tempPathAfter, tempPathBefore);
  QVERIFY(!inputsEnabledAfter);
  QCOMPARE(fixture.window_.Form().Profile().ProjectCode, std::string("Velmora"));
  QCOMPARE(fixture.Caption(), kSucceeded);
  QVERIFY(fixture.window_.Form().Engine().LastRun().installed);
  QCOMPARE(SimInstallation::Contents(fixture.install_.ClientFile("Velmora.exe")),
           std::string(updater::guitest::kNewClientProgram));
  fixture.ExpectIdleInputs();

  // After the run the entry works again: each one shows a box or changes
  // the profile.
  fixture.answer = nullptr;
  fixture.boxes.clear();
  fixture.window_.findChild<QAction*>(entry)->trigger();
  // Either sign will do, because the entries differ: the project entry switches the profile
  // without a box, while the service and mode commands report in one.
  QVERIFY(!fixture.boxes.empty() || fixture.window_.Form().Profile().ProjectCode == "CORVESSA");
  fixture.ExpectIdleInputs();
}

void WindowTest::looksAtFirstDisplay_data() {
  QTest::addColumn<bool>("otherProfile");
  QTest::addColumn<QStringList>("menuBar");
  QTest::addColumn<bool>("logoShown");
  QTest::newRow("default profile: plain") << false << QStringList{QString::fromUtf8("Сервис")} << false;
  QTest::newRow("another profile: branded")
      << true
      << QStringList{QString::fromUtf8("Проект"), QString::fromUtf8("Сервис"), QString::fromUtf8("Справка")}
      << true;
}

void WindowTest::looksAtFirstDisplay() {
  QFETCH(bool, otherProfile);
  QFETCH(QStringList, menuBar);
  QFETCH(bool, logoShown);
  WindowFixture fixture;
  // Switched before show(), so the window's very first display is already in the other profile's
  // looks.
  if (otherProfile) fixture.Action("mmProject_Corvessa")->trigger();
  fixture.window_.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fixture.window_));

  QStringList entries;
  // actions() also lists entries that are merely hidden. The plain window's single expected entry
  // therefore means that the other menus are not in the bar at all.
  for (QAction* entry : fixture.window_.menuBar()->actions()) entries << entry->text();
  QCOMPARE(entries, menuBar);
  QCOMPARE(fixture.Child<QLabel>("Img")->isVisible(), logoShown);
  QCOMPARE(fixture.Child<QLabel>("lPassword")->font().bold(), otherProfile);
  const QString programBaseName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  QCOMPARE(QString::fromStdString(fixture.window_.ApplicationTitle()), programBaseName);
  QCOMPARE(fixture.window_.windowTitle(),
           otherProfile ? QString::fromUtf8("Updater ПО ЛЕНТ ГК \"Норвик\": обновление проекта Corvessa")
                        : programBaseName);
  // The design size of the client area, whatever the screen's scaling.
  QCOMPARE(fixture.window_.centralWidget()->size(), QSize(476, 473));
  // Equal minimum and maximum sizes keep the operator from resizing the window.
  QCOMPARE(fixture.window_.minimumSize(), fixture.window_.maximumSize());
}

void WindowTest::tabOrder() {
  WindowFixture fixture;
  fixture.window_.show();
  // Keyboard focus exists only in an active window; without this and the wait below, focusWidget()
  // could be null and the next lines would dereference it.
  QApplication::setActiveWindow(&fixture.window_);
  QVERIFY(QTest::qWaitForWindowActive(&fixture.window_));
  fixture.Child<QPushButton>("OKBtn")->setFocus();
  QStringList order{QApplication::focusWidget()->objectName()};
  // The starting control plus six presses of Tab give the seven names compared below. Each press
  // goes to the control that has the focus at that moment, so the text field mCaptions must pass
  // Tab on and not keep it.
  for (int step = 0; step < 6; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  // The button panel, the connection group, the log.
  QCOMPARE(order, (QStringList{"OKBtn", "CancelBtn", "mCaptions", "eProgramLocation", "bbProgramLocation",
                               "ePassword", "mLog"}));
}

void WindowTest::switchingProfiles_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("name");
  QTest::newRow("Corvessa") << "mmProject_Corvessa"
                            << "CORVESSA"
                            << "Corvessa";
  QTest::newRow("Dunmira") << "mmProject_Dunmira"
                           << "DUNMIRA"
                           << "Dunmira";
  QTest::newRow("Brantel") << "mmProject_Brantel"
                           << "BRANTEL"
                           << "Brantel";
}

void WindowTest::switchingProfiles() {
  QFETCH(QString, item);
  QFETCH(QString, code);
  QFETCH(QString, name);
  WindowFixture fixture;
  QAction* velmora = fixture.Action("mmProject_Velmora");
  QVERIFY(velmora->isChecked());
  QVERIFY(!velmora->isEnabled());
  QAction* other = fixture.window_.findChild<QAction*>(item);
  // The entry is not visible in the default profile, yet triggering it below still switches, so
  // the switch does not depend on the menu being shown.
  QVERIFY(!other->isVisible());

  // Typed values are put in first, to prove that a switch replaces both the folder and the
  // password.
  fixture.SetFolder("/typed/by/the/operator");
  fixture.Child<QLineEdit>("ePassword")->setText("typed");
  other->trigger();

  const updater::ProfileValues& profile = fixture.window_.Form().Profile();
  QCOMPARE(QString::fromStdString(profile.ProjectCode), code);
  // The file names follow the project's name and not its code: Corvessa gives Corvessa.fdb,
  // Corvessa.exe and the folder /opt/QPX/Corvessa, while the code is CORVESSA.
  QCOMPARE(QString::fromStdString(profile.DatabaseFile), name + ".fdb");
  QCOMPARE(QString::fromStdString(profile.ClientExe), name + ".exe");
  QCOMPARE(profile.FreeSpaceFactor, 2);
  QCOMPARE(profile.ClientLibrary, std::string("libfbclient.so.2"));
  QCOMPARE(profile.ServerPrefix, std::string("localhost/3051:"));
  QCOMPARE(fixture.Child<QLineEdit>("eProgramLocation")->text(), "/opt/QPX/" + name);
  // This fixture names no settings file, so the default password is empty and the typed one must
  // be gone.
  QCOMPARE(fixture.Child<QLineEdit>("ePassword")->text(), QString());
  QCOMPARE(fixture.window_.windowTitle(),
           QString::fromUtf8("Updater ПО ЛЕНТ ГК \"Норвик\": обновление проекта ") + name);
  QVERIFY(other->isChecked());
  QVERIFY(!velmora->isChecked());
}

void WindowTest::defaultPasswordFromTheSettingsFile() {
  QTemporaryDir folder;
  const QString settings = folder.filePath("velmora-updater.ini");
  {
    // The inner block closes the stream, and so writes the file out, before the window is created
    // and reads it.
    std::ofstream file(settings.toStdString());
    file << "[Profiles]\nDefaultPassword=s3cret\n";
  }
  WindowFixture fixture(true, settings.toStdString());
  QCOMPARE(fixture.Child<QLineEdit>("ePassword")->text(), QString("s3cret"));
  QCOMPARE(fixture.Child<QLineEdit>("ePassword")->echoMode(), QLineEdit::Password);
  // The field is emptied so that the password seen after the switch can only have been filled in
  // by the switch itself.
  fixture.Child<QLineEdit>("ePassword")->clear();
  fixture.Action("mmProject_Dunmira")->trigger();
  QCOMPARE(fixture.Child<QLineEdit>("ePassword")->text(), QString("s3cret"));

  // A settings file that does not exist is no error: the window is created and the password stays
  // empty.
  WindowFixture withoutFile(true, folder.filePath("missing.ini").toStdString());
  QCOMPARE(withoutFile.Child<QLineEdit>("ePassword")->text(), QString());
}

void WindowTest::folderPicker_data() {
  QTest::addColumn<bool>("boxNamesAFolder");
  QTest::addColumn<bool>("confirmed");
  QTest::newRow("existing folder, confirmed") << true << true;
  QTest::newRow("existing folder, cancelled") << true << false;
  QTest::newRow("missing folder, confirmed") << false << true;
  QTest::newRow("missing folder, cancelled") << false << false;
}

void WindowTest::folderPicker() {
  QFETCH(bool, boxNamesAFolder);
  QFETCH(bool, confirmed);
  WindowFixture fixture;
  const QString before = QString::fromStdString(
      boxNamesAFolder ? fixture.install_.ProgramFolder() : fixture.install_.machine().PathIn("Nowhere"));
  const QString chosen = QString::fromStdString(fixture.install_.machine().Root());
  fixture.SetFolder(before.toStdString());
  QStringList opened;
  QStringList captions;
  std::vector<std::uint32_t> errorModes;
  // The chooser's folder argument works both ways: it arrives holding the folder to open at and
  // leaves holding the choice. The return value says whether the operator confirmed.
  fixture.window_.SetFolderChooser([&](const QString& caption, QString& folder) {
    captions << caption;
    opened << folder;
    // Read inside the chooser, because the mode is raised only while the dialog is open and is
    // back at 0 after the click.
    errorModes.push_back(fixture.install_.machine().processes().ErrorMode());
    if (confirmed) folder = chosen;
    return confirmed;
  });
  fixture.Child<QPushButton>("bbProgramLocation")->click();

  QCOMPARE(captions, QStringList{QString::fromUtf8("Выбор папки:")});
  // A folder that exists is where the dialog opens; one that does not is replaced by an empty
  // path. The edit field itself keeps the missing path if the operator cancels.
  QCOMPARE(opened, QStringList{boxNamesAFolder ? before : QString()});
  QCOMPARE(fixture.Child<QLineEdit>("eProgramLocation")->text(), confirmed ? chosen : before);
  // No system boxes for empty drives while the dialog browses; the mode is
  // restored afterwards.
  QCOMPARE(errorModes, std::vector<std::uint32_t>{updater::platform::kFailCriticalErrors});
  QCOMPARE(fixture.install_.machine().processes().ErrorMode(), std::uint32_t{0});
}

void WindowTest::modeCommandOnAFolderWithoutServerPart_data() {
  QTest::addColumn<QString>("entry");
  QTest::newRow("online") << "mmOperations_Online";
  QTest::newRow("shutdown") << "mmOperations_Shutdown";
}

void WindowTest::modeCommandOnAFolderWithoutServerPart() {
  QFETCH(QString, entry);
  WindowFixture fixture;
  fixture.SetFolder(fixture.install_.ProgramFolder());
  // Whether the inputs were disabled while the command logged its steps.
  std::vector<bool> enabledWhileLogging;
  // The log serves as a probe: its textChanged signal gives the test a moment inside the command
  // at which the state of the inputs can be read.
  auto* log = fixture.Child<QPlainTextEdit>("mLog");
  QObject::connect(log, &QPlainTextEdit::textChanged, [&] {
    enabledWhileLogging.push_back(fixture.Child<QLineEdit>("ePassword")->isEnabled());
  });
  fixture.window_.findChild<QAction*>(entry)->trigger();

  QVERIFY(!enabledWhileLogging.empty());
  // Only the first sample has to be disabled. The failure is logged as well, and the inputs may be
  // usable again by then, as they must be when the error box appears.
  QVERIFY(!enabledWhileLogging.front());
  const auto errors = fixture.HookBoxes();
  QCOMPARE(errors.size(), 1u);
  QVERIFY(errors[0].inputsEnabledThen);
  const QString noServerPart = QString::fromUtf8(
      "Программа обновления, исходя из заданного пути к обновляемой программе, обнаружила, что на "
      "данном компьютере отсутствует СЕРВЕРНАЯ часть обновляемой программы, поэтому выполнение "
      "данной функции невозможно!");
  QCOMPARE(QString::fromStdString(errors[0].dialog.request.text), noServerPart);
  QVERIFY(fixture.LogLines().last().endsWith(noServerPart));
  fixture.ExpectIdleInputs();
}

void WindowTest::serviceCommands_data() {
  QTest::addColumn<QString>("entry");
  QTest::addColumn<quint32>("stateAfter");
  QTest::addColumn<QString>("told");
  QTest::newRow("start") << "mmOperations_StartService" << quint32(updater::platform::kServiceRunning)
                         << QString::fromUtf8("Служба FireBird запущена.");
  QTest::newRow("stop") << "mmOperations_StopService" << quint32(updater::platform::kServiceStopped)
                        << QString::fromUtf8("Служба FireBird остановлена.");
}

void WindowTest::serviceCommands() {
  QFETCH(QString, entry);
  QFETCH(quint32, stateAfter);
  QFETCH(QString, told);
  WindowFixture fixture;
  // The server of the machine, which no run has looked for yet.
  auto& machine = fixture.install_.machine();
  const std::string serverFolder = machine.PathIn("Firebird");
  std::filesystem::create_directories(serverFolder + "/bin");
  const std::string key = "\\SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer";
  machine.registry().AddKey(key);
  machine.registry().SetText(key, "ImagePath", serverFolder + "/bin/fbsrvvlmr -p 3051");
  // The service starts in the opposite state, so the command has something to change: for the
  // start row it is stopped and must end up running, for the stop row the reverse.
  machine.services().DefineService("NorvikFireXBirdServer", stateAfter == updater::platform::kServiceRunning
                                                                ? updater::platform::kServiceStopped
                                                                : updater::platform::kServiceRunning);
  fixture.window_.findChild<QAction*>(entry)->trigger();

  QCOMPARE(machine.services().StateOf("NorvikFireXBirdServer"), stateAfter);
  QCOMPARE(fixture.boxes.size(), 1u);
  const WindowDialog& box = fixture.boxes[0].dialog;
  QCOMPARE(QString::fromStdString(box.request.text), told);
  // The report is a plain box without an icon, under the program's title.
  QVERIFY(!box.withIcon);
  QCOMPARE(box.caption, fixture.window_.ApplicationTitle());
  // The service commands leave the inputs alone.
  QVERIFY(fixture.boxes[0].inputsEnabledThen);
}

void WindowTest::serviceCommandWithoutServer() {
  // No server in the registry: the command's own failure reaches the hook.
  WindowFixture fixture;
  fixture.Action("mmOperations_StartService")->trigger();
  QCOMPARE(fixture.HookBoxes().size(), 1u);
  // Equal counts of 1 mean that the hook's error box is the only box: no report of a started
  // service came before or after it.
  QCOMPARE(fixture.boxes.size(), 1u);
  QVERIFY(!fixture.LogLines().isEmpty());
}

void WindowTest::helpOpensTheFileBesideTheProgram() {
  WindowFixture fixture;
  std::vector<std::string> opened;
  fixture.window_.SetHelpOpener([&](const std::string& file) { opened.push_back(file); });
  fixture.Action("mmHelp")->trigger();
  QCOMPARE(opened, std::vector<std::string>{fixture.install_.machine().Root() + "/help.chm"});
}

void WindowTest::messageBoxAnswers_data() {
  QTest::addColumn<int>("enter");
  QTest::addColumn<int>("escape");
  QTest::addColumn<int>("close");
  QTest::addColumn<QString>("way");
  QTest::addColumn<int>("answer");
  // The answers travel as int, a type QTest columns take without registration, and are turned back
  // into DialogButton in the test.
  const int yes = int(DialogButton::Yes);
  const int no = int(DialogButton::No);
  // The confirmation answers No every way; a warning to the operator Yes,
  // No and Yes.
  QTest::newRow("confirmation, Enter") << no << no << no << "enter" << no;
  QTest::newRow("confirmation, Esc") << no << no << no << "escape" << no;
  QTest::newRow("confirmation, close box") << no << no << no << "close" << no;
  QTest::newRow("confirmation, Yes clicked") << no << no << no << "yes" << yes;
  QTest::newRow("warning, Enter") << yes << no << yes << "enter" << yes;
  QTest::newRow("warning, Esc") << yes << no << yes << "escape" << no;
  QTest::newRow("warning, close box") << yes << no << yes << "close" << yes;
}

void WindowTest::messageBoxAnswers() {
  QFETCH(int, enter);
  QFETCH(int, escape);
  QFETCH(int, close);
  QFETCH(QString, way);
  QFETCH(int, answer);
  WindowDialog dialog;
  dialog.caption = "Warning";
  dialog.request.kind = DialogKind::Warning;
  dialog.request.text = "Продолжить?";
  dialog.request.buttons = {DialogButton::Yes, DialogButton::No};
  dialog.request.enterAnswer = DialogButton(enter);
  dialog.request.escapeAnswer = DialogButton(escape);
  dialog.request.closeAnswer = DialogButton(close);
  updater::app::UpdaterMessageBox box(dialog, nullptr);
  // Shown with show() and not run as a modal dialog, so control comes back here and the test can
  // press the keys itself.
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  if (way == "enter") {
    // The key goes to the box and not to one of its buttons, so the answer comes from the
    // request's settings. In the warning rows Enter gives Yes and Esc gives No.
    QTest::keyClick(&box, Qt::Key_Return);
  } else if (way == "escape") {
    QTest::keyClick(&box, Qt::Key_Escape);
  } else if (way == "close") {
    box.close();
  } else {
    // A clicked button counts by itself: in the confirmation row the three default answers are No,
    // and the result must still be Yes.
    box.ButtonFor(DialogButton::Yes)->click();
  }
  // The box may close only after further events are handled, so the check is repeated for a while
  // before it fails. Answer() is read once the box is gone.
  QTRY_VERIFY(!box.isVisible());
  QCOMPARE(int(box.Answer()), answer);
}

// Supplies main(): it creates the application object the widgets need and runs the slots of
// WindowTest. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
