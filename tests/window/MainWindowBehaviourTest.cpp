// The window's behaviour over a recording view, on the simulated machine:
// what an operator sees and can do before, during and after a run, written
// once for the Qt window and the Win32 window.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Path.h"
#include "platform/Processes.h"
#include "tests/engine/support/SimInstallation.h"
#include "tests/window/RecordingView.h"
#include "update/RunOutcome.h"
#include "window/MainWindowBehaviour.h"

namespace updater::windowtest {
namespace {

using window::MainWindowBehaviour;
using window::MainWindowSetup;

constexpr char kAborted[] = "Обновление прервано!";
constexpr char kSucceeded[] = "Обновление прошло успешно.\rЗавершите работу с программой.";
constexpr char kRolledBack[] = "Обновление прошло с ошибками!\rОткат изменений завершен.";
constexpr char kBusy[] = "Идет обновление...";
// The log's form of the success caption: one line, with a space where the caption has its carriage
// return.
constexpr char kSuccessLogLine[] = "Обновление прошло успешно. Завершите работу с программой.";

// The length is checked first, because size() - end.size() is unsigned and would wrap when the
// text is shorter. The tests compare just the end of a log line, whatever the line puts before its
// text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The window over the client part of an installation, with no server.
class WindowBehaviourTest : public ::testing::Test {
 protected:
  WindowBehaviourTest() { Create(); }

  // Makes a new window over a fresh view; a test calls it again to start over with another
  // settings file. The old window is destroyed first, because it was made over the same view_
  // object that the next line overwrites.
  void Create(const std::string& settingsPath = {}) {
    window_.reset();
    view_ = RecordingView();
    MainWindowSetup setup;
    setup.profileSettingsPath = settingsPath;
    setup.executablePath = install_.machine().PathIn("Updater_Velmora.exe");
    window_ = std::make_unique<MainWindowBehaviour>(install_.env(), setup, view_);
    window_->ApplyDefaultProfile();
    // Set after the profile, since choosing a profile replaces the folder in the view.
    view_.folderText = install_.ProgramFolder();
  }

  // The error boxes of the hook carry the program's title.
  std::vector<ShownBox> HookBoxes() const {
    std::vector<ShownBox> found;
    for (const ShownBox& box : view_.boxes) {
      // A box counts as the hook's when it is both of the Error kind and titled with the program's
      // name, so the run's questions and notices are left out.
      if (box.dialog.request.kind == DialogKind::Error && box.dialog.caption == "Updater_Velmora") {
        found.push_back(box);
      }
    }
    return found;
  }

  // The state in which the operator can start again: inputs and menu usable, no animation, the bar
  // hidden and the window free to close. Tests check it after a run however it ended.
  void ExpectIdle() {
    EXPECT_TRUE(view_.inputsEnabled);
    EXPECT_TRUE(view_.engineCommandsEnabled);
    EXPECT_FALSE(view_.animationPlaying);
    EXPECT_EQ(view_.progress, -1);
    EXPECT_TRUE(window_->CanClose());
  }

  // Members are destroyed in reverse order, so the window goes before the view and the
  // installation it was made over.
  test::SimInstallation install_{test::InstallationParts{.server = false, .registeredServer = false}};
  RecordingView view_;
  std::unique_ptr<MainWindowBehaviour> window_;
};

// The bare simulated machine has no picture resources, so the constructor must throw, and the
// message must name the picture it missed first. FAIL() is reached when nothing was thrown and
// records the failure.
TEST(WindowCreationTest, StopsWithoutThePicturesNamingTheFirst) {
  platform::sim::SimMachine machine;
  RecordingView view;
  try {
    MainWindowBehaviour window(machine.env(), MainWindowSetup{{}, "Updater_Velmora.exe"}, view);
    FAIL() << "the window was created";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("LOGOTYPE"), std::string::npos);
  }
}

// Here the installation has the pictures, but the view refuses one of them. The constructor must
// throw for that too and name the refused picture.
TEST(WindowCreationTest, StopsOnAPictureTheViewCannotShow) {
  test::SimInstallation install(test::InstallationParts{.server = false, .registeredServer = false});
  RecordingView view;
  view.refusedPictures = {Picture::Errors};
  try {
    MainWindowBehaviour window(install.env(), MainWindowSetup{{}, "Updater_Velmora.exe"}, view);
    FAIL() << "the window was created";
  } catch (const GeneralError& error) {
    EXPECT_NE(error.Message().find("ERRORS"), std::string::npos);
  }
}

TEST_F(WindowBehaviourTest, CreationTakesThePackagesPicturesAndTheProgramsName) {
  for (const auto& [picture, name] : {std::pair{Picture::Logotype, "LOGOTYPE"},
                                      {Picture::Success, "SUCCESS"},
                                      {Picture::Errors, "ERRORS"}}) {
    EXPECT_EQ(view_.pictures[picture], *install_.env().resources.Find("IMAGES", name)) << name;
  }
  EXPECT_EQ(window_->ApplicationTitle(), "Updater_Velmora");
  // The program's name, the choice caption, then the default profile's.
  ASSERT_EQ(view_.titles.size(), 3u);
  EXPECT_EQ(view_.titles[0], "Updater_Velmora");
  EXPECT_EQ(view_.titles[1], window::kChooseProjectCaption);
  EXPECT_EQ(view_.title, std::string(window::kWindowCaptionPrefix) + "Velmora");
  EXPECT_TRUE(view_.caption.empty());
  EXPECT_FALSE(view_.resultPictureShown);
  ExpectIdle();
}

// The entries keep their places in the list; those of the other profiles are hidden, not removed,
// which is why the count stays 4.
TEST_F(WindowBehaviourTest, DefaultProfileShowsOnlyItsOwnEntryCheckedAndGreyed) {
  ASSERT_EQ(view_.projectEntries.size(), 4u);
  EXPECT_TRUE(view_.projectEntries[0].visible);
  EXPECT_TRUE(view_.projectEntries[0].checked);
  EXPECT_FALSE(view_.projectEntries[0].enabled);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(view_.projectEntries[i].visible) << i;
  const ProfileValues& profile = window_->Profile();
  EXPECT_EQ(profile.ProjectCode, "Velmora");
  EXPECT_EQ(profile.ServerPrefix, "localhost/3051:");
  EXPECT_EQ(profile.FreeSpaceFactor, 2);
}

TEST_F(WindowBehaviourTest, FirstDisplayTakesThePlainLookOnce) {
  window_->FormShow();
  EXPECT_TRUE(view_.plainLook);
  EXPECT_EQ(view_.title, "Updater_Velmora");
  // Cleared by hand, so that a second change to the plain look would show up here.
  view_.plainLook = false;
  window_->FormShow();
  EXPECT_FALSE(view_.plainLook);
}

// The first display changes the look for the default profile; once another profile is chosen it
// must leave title and look alone.
TEST_F(WindowBehaviourTest, AnotherProfileKeepsTheBrandedLook) {
  window_->mmProject_BrantelClick();
  window_->FormShow();
  EXPECT_FALSE(view_.plainLook);
  EXPECT_EQ(view_.title, std::string(window::kWindowCaptionPrefix) + "Brantel");
}

TEST_F(WindowBehaviourTest, SwitchingProfilesReplacesTheTypedInputs) {
  struct Row {
    std::size_t entry;
    const char* code;
    const char* database;
    const char* menuCaption;
  };
  for (const Row& row :
       {Row{1, "CORVESSA", "Corvessa.fdb", "Corvessa"}, Row{2, "DUNMIRA", "Dunmira.fdb", "Dunmira"},
        Row{3, "BRANTEL", "Brantel.fdb", "Brantel"}}) {
    // Marks both inputs, so that a value left over from before the switch is noticed.
    view_.folderText = "typed";
    view_.passwordText = "typed";
    window_->ProjectEntryClick(row.entry);
    const ProfileValues& profile = window_->Profile();
    EXPECT_EQ(profile.ProjectCode, row.code);
    EXPECT_EQ(profile.DatabaseFile, row.database);
    EXPECT_EQ(profile.ServerPrefix, "localhost/3051:");
    EXPECT_EQ(profile.ClientLibrary, NativeClientLibrary());
    EXPECT_EQ(view_.folderText, window_->Profiles()[row.entry].profile.DefaultProgramFolder);
    EXPECT_EQ(view_.passwordText, "");
    EXPECT_EQ(view_.title, std::string(window::kWindowCaptionPrefix) + row.menuCaption);
    EXPECT_TRUE(view_.projectEntries[row.entry].checked);
    EXPECT_FALSE(view_.projectEntries[0].checked);
  }
}

// Writes a settings file for each row and makes a new window over it. The rows cover a plain file;
// one with a byte order mark, other letter case, spaces and quotes round the value; the key in a
// foreign section; and the key commented out. The last two give an empty password.
TEST_F(WindowBehaviourTest, DefaultPasswordComesFromTheSettingsFile) {
  struct Row {
    const char* settings;
    const char* password;
  };
  const std::string path = install_.machine().PathIn("velmora-updater.ini");
  for (const Row& row :
       {Row{"[Profiles]\nDefaultPassword=s3cret\n", "s3cret"},
        Row{"\xEF\xBB\xBF[profiles]\r\n defaultpassword = \"with space\" \r\n", "with space"},
        Row{"[Other]\nDefaultPassword=no\n[Profiles]\n", ""},
        Row{"; DefaultPassword=no\n[Profiles]\n;DefaultPassword=no\n", ""}}) {
    // Binary mode keeps the line ends of the row as they are. The temporary stream is closed at
    // the end of the statement, so the file is complete when Create() uses it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << row.settings;
    Create(path);
    EXPECT_EQ(view_.passwordText, row.password) << row.settings;
    // Every profile offers it.
    view_.passwordText.clear();
    window_->mmProject_DunmiraClick();
    EXPECT_EQ(view_.passwordText, row.password) << row.settings;
  }
  Create(install_.machine().PathIn("missing.ini"));
  EXPECT_EQ(view_.passwordText, "");
}

TEST_F(WindowBehaviourTest, StartWithNoProjectOnlyWarns) {
  // Before the default profile is applied no project is chosen.
  MainWindowSetup setup;
  setup.executablePath = "Updater_Velmora.exe";
  RecordingView view;
  MainWindowBehaviour window(install_.env(), setup, view);
  view.folderText = install_.ProgramFolder();
  window.OKBtnClick();
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0].dialog.request.kind, DialogKind::Warning);
  EXPECT_EQ(view.boxes[0].dialog.request.text, "Не выбран проект для обновления.");
  EXPECT_EQ(view.boxes[0].dialog.caption, "Warning");
  EXPECT_TRUE(view.captions.empty());
  EXPECT_TRUE(view.logLines.empty());
  EXPECT_TRUE(view.inputsEnabled);
}

TEST_F(WindowBehaviourTest, SuccessfulRunShowsBusyThenTheSuccessDisplay) {
  window_->OKBtnClick();
  // At the confirmation the run was under way.
  ASSERT_FALSE(view_.boxes.empty());
  // The view notes its own state with each box, so these values are from the time of the question,
  // not from after the run.
  const ShownBox& question = view_.boxes.front();
  EXPECT_EQ(question.captionThen, kBusy);
  EXPECT_FALSE(question.inputsEnabledThen);
  EXPECT_FALSE(question.engineCommandsEnabledThen);
  EXPECT_TRUE(question.animationPlayingThen);

  EXPECT_EQ(view_.caption, kSucceeded);
  EXPECT_EQ(view_.tone, CaptionTone::Green);
  EXPECT_TRUE(view_.resultPictureShown);
  EXPECT_EQ(view_.resultPicture, Picture::Success);
  EXPECT_TRUE(EndsWith(view_.logLines.back(), kSuccessLogLine));
  EXPECT_TRUE(HookBoxes().empty());
  EXPECT_EQ(test::SimInstallation::Contents(install_.ClientFile("Velmora.exe")),
            test::SimInstallation::kNewClient);
  ExpectIdle();
}

TEST_F(WindowBehaviourTest, RunAnsweredNoIsAbortedWithoutAnErrorBox) {
  view_.answer = [](const WindowDialog&) { return DialogButton::No; };
  window_->OKBtnClick();
  EXPECT_EQ(view_.caption, kAborted);
  EXPECT_EQ(view_.tone, CaptionTone::Maroon);
  EXPECT_EQ(view_.resultPicture, Picture::Errors);
  EXPECT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(test::SimInstallation::Contents(install_.ClientFile("Velmora.exe")),
            test::SimInstallation::kOldClient);
  ExpectIdle();
}

TEST_F(WindowBehaviourTest, RunFailingBeforeItsInstallationShowsTheErrorAfterTheCaption) {
  view_.folderText = install_.machine().PathIn("Nowhere");
  window_->OKBtnClick();
  const auto errors = HookBoxes();
  ASSERT_EQ(errors.size(), 1u);
  // The operator sees the failure display with usable inputs first.
  EXPECT_EQ(errors[0].captionThen, kAborted);
  EXPECT_TRUE(errors[0].inputsEnabledThen);
  EXPECT_FALSE(errors[0].animationPlayingThen);
  // The error is logged too. Its text can have several lines, and the last log line must end with
  // the last of them.
  EXPECT_TRUE(EndsWith(view_.logLines.back(), SplitLogLines(errors[0].dialog.request.text).back()));
  ExpectIdle();
}

TEST_F(WindowBehaviourTest, CloseIsRefusedWhileARunIsUnderWay) {
  std::vector<bool> closableAtBoxes;
  // Called from inside OKBtnClick(), while the box is up. CancelBtnClick() tries to close the
  // window there and must have no effect; the same call after the run closes it.
  view_.answer = [&](const WindowDialog& dialog) {
    closableAtBoxes.push_back(window_->CanClose());
    window_->CancelBtnClick();
    return RecordingView::Agree(dialog);
  };
  window_->OKBtnClick();
  ASSERT_FALSE(closableAtBoxes.empty());
  EXPECT_FALSE(closableAtBoxes.front());
  EXPECT_FALSE(view_.closed);
  window_->CancelBtnClick();
  EXPECT_TRUE(view_.closed);
}

TEST_F(WindowBehaviourTest, EngineEntriesChosenDuringARunAreNotOffered) {
  bool chosen = false;
  view_.answer = [&](const WindowDialog& dialog) {
    // The view greys them; a menu command that arrives anyway (a message
    // already queued) finds the engine at work and changes nothing.
    if (!chosen) {
      // Set before the command is called: if the command showed a box, this function would be
      // entered again and would otherwise call it without end.
      chosen = true;
      window_->mmOperations_ShutdownClick();
    }
    return RecordingView::Agree(dialog);
  };
  window_->OKBtnClick();
  ASSERT_FALSE(view_.boxes.empty());
  EXPECT_FALSE(view_.boxes.front().engineCommandsEnabledThen);
  EXPECT_EQ(view_.caption, kSucceeded);
  ExpectIdle();
}

// The final display of each way a run can end, as its record tells it.
TEST_F(WindowBehaviourTest, FinalDisplayOfEachOutcome) {
  struct Row {
    RunEnd end;
    RunRecord record;
    const char* caption;
  };
  // Each record sets just the facts that its outcome needs, and several are copied from an earlier
  // one and changed in one or two fields.
  RunRecord installed;
  installed.initialised = installed.installed = true;
  RunRecord offline = installed;
  offline.onlineFailed = offline.databaseShutDown = true;
  RunRecord restored;
  restored.initialised = restored.liveFilesChanged = restored.rolledBack = restored.restoreComplete = true;
  RunRecord unrestored = restored;
  unrestored.restoreComplete = false;
  RunRecord restoredOffline = restored;
  // databaseShutDown stays false here: after a rollback onlineFailed is enough for the Shutdown
  // caption.
  restoredOffline.onlineFailed = true;
  RunRecord preparedOffline;
  preparedOffline.initialised = preparedOffline.databaseShutDown = preparedOffline.onlineFailed = true;
  RunRecord changedNotRolledBack;
  changedNotRolledBack.initialised = changedNotRolledBack.liveFilesChanged = true;
  RunRecord refused;
  refused.initialised = true;
  const Row rows[] = {
      {RunEnd::Returned, installed, kSucceeded},
      {RunEnd::Failed, offline, "Обновление установлено с ошибками!\rБаза данных осталась в Shutdown!"},
      {RunEnd::Failed, restored, kRolledBack},
      {RunEnd::Failed, unrestored, "Обновление прошло с ошибками!\rОткат изменений не завершен!"},
      {RunEnd::Failed, restoredOffline, "Откат изменений завершен.\rБаза данных осталась в Shutdown!"},
      {RunEnd::Failed, preparedOffline, "Обновление прервано!\rБаза данных осталась в Shutdown!"},
      {RunEnd::Failed, changedNotRolledBack, "Обновление прервано!\rФайлы установки могли измениться!"},
      {RunEnd::Aborted, refused, kAborted},
      {RunEnd::Failed, refused, kAborted},
  };
  for (const Row& row : rows) {
    // Counted for each row, because the view keeps the lines of the rows before. Success adds one
    // line to the log, the other outcomes none.
    const std::size_t logLines = view_.logLines.size();
    const RunOutcome outcome = OutcomeOf(row.end, row.record);
    window_->ShowUpdateResult(outcome);
    const bool success = outcome == RunOutcome::Updated;
    EXPECT_EQ(view_.caption, row.caption) << OutcomeName(outcome);
    EXPECT_EQ(view_.tone, success ? CaptionTone::Green : CaptionTone::Maroon) << OutcomeName(outcome);
    EXPECT_EQ(view_.resultPicture, success ? Picture::Success : Picture::Errors) << OutcomeName(outcome);
    EXPECT_EQ(view_.logLines.size(), logLines + (success ? 1 : 0)) << OutcomeName(outcome);
  }
}

// Three clicks on one journal. The first offer is declined, which leaves the journal open, so the
// second click offers again. Agreeing recovers and closes the journal, but ends there with the
// aborted caption. The third click finds nothing to recover and runs the update.
TEST_F(WindowBehaviourTest, DeadRunIsRecoveredOnlyWhenTheOperatorAgrees) {
  // The journal of a run that died after it found the parts.
  const std::string tree = JoinPath(install_.ProgramFolder(), "Tmp$151226100000");
  const std::string journal = install_.ProgramFolder() + ".journal";
  // Tab-separated records with no closing one, as a run that died leaves them.
  std::ofstream(journal, std::ios::binary) << "run\t15.12.2026 10:00:00\t" << tree << "\t1\t0\r\n"
                                           << "parts-found\t15.12.2026 10:00:01\t" << tree << "\r\n";
  view_.answer = [](const WindowDialog&) { return DialogButton::No; };
  window_->OKBtnClick();
  ASSERT_EQ(view_.boxes.size(), 1u);
  const DialogRequest& offer = view_.boxes[0].dialog.request;
  EXPECT_NE(offer.text.find("Выполнить восстановление сейчас?"), std::string::npos);
  // No is the answer for Enter, Esc and the close box alike, so a hasty key does not start the
  // recovery.
  EXPECT_EQ(offer.enterAnswer, DialogButton::No);
  EXPECT_EQ(offer.escapeAnswer, DialogButton::No);
  EXPECT_EQ(offer.closeAnswer, DialogButton::No);
  EXPECT_EQ(view_.caption, kAborted);
  EXPECT_TRUE(HookBoxes().empty());
  EXPECT_TRUE(
      EndsWith(view_.logLines.back(), "Восстановление после прерванного запуска отложено пользователем."));

  view_.boxes.clear();
  view_.answer = nullptr;
  window_->OKBtnClick();
  ASSERT_EQ(view_.boxes.size(), 2u);  // the offer, then the end of the recovery
  EXPECT_EQ(view_.boxes[1].dialog.request.kind, DialogKind::Information);
  EXPECT_EQ(view_.caption, kAborted);
  // The recovery ends the journal with a closing record; without it the next click would offer
  // recovery again.
  EXPECT_NE(test::SimInstallation::Contents(journal).find("closed"), std::string::npos);

  window_->OKBtnClick();
  EXPECT_EQ(view_.caption, kSucceeded);
  ExpectIdle();
}

TEST_F(WindowBehaviourTest, FolderPickerOpensOnTheBoxsFolderWithCriticalErrorsQuiet) {
  struct Row {
    bool boxNamesAFolder;
    bool confirmed;
  };
  for (const Row& row : {Row{true, true}, Row{true, false}, Row{false, true}, Row{false, false}}) {
    const std::string before = row.boxNamesAFolder ? install_.ProgramFolder()
                                                   : install_.machine().PathIn("Nowhere");
    const std::string chosen = install_.machine().Root();
    view_.folderText = before;
    view_.folderDialogsOpenedOn.clear();
    std::vector<std::uint32_t> errorModes;
    // Stands in for the open picker, so the error mode read here is the one in force while the
    // operator chooses.
    view_.chooseFolder = [&](std::string& folder) {
      errorModes.push_back(install_.machine().processes().ErrorMode());
      if (row.confirmed) folder = chosen;
      return row.confirmed;
    };
    window_->bbProgramLocationClick();
    EXPECT_EQ(view_.folderDialogCaption, "Выбор папки:");
    // A folder that does not exist is not passed on; the picker then opens on an empty path.
    EXPECT_EQ(view_.folderDialogsOpenedOn, std::vector<std::string>{row.boxNamesAFolder ? before : ""});
    EXPECT_EQ(view_.folderText, row.confirmed ? chosen : before);
    EXPECT_EQ(errorModes, std::vector<std::uint32_t>{platform::kFailCriticalErrors});
    // The mode is back at its former value after the picker, confirmed or cancelled.
    EXPECT_EQ(install_.machine().processes().ErrorMode(), 0u);
  }
}

TEST_F(WindowBehaviourTest, ModeCommandOnAFolderWithoutServerPartReachesTheHookWithInputsBack) {
  for (auto command :
       {&MainWindowBehaviour::mmOperations_OnlineClick, &MainWindowBehaviour::mmOperations_ShutdownClick}) {
    view_.boxes.clear();
    std::vector<bool> enabledWhileLogging;
    // Notes the input state at the moment of each log line; the view after the call would show
    // just the final state.
    view_.onLogLine = [&](const std::string&) { enabledWhileLogging.push_back(view_.inputsEnabled); };
    (window_.get()->*command)();
    // The function refers to enabledWhileLogging, which ends with this turn, so it must not stay
    // in the view.
    view_.onLogLine = nullptr;
    ASSERT_FALSE(enabledWhileLogging.empty());
    EXPECT_FALSE(enabledWhileLogging.front());
    const auto errors = HookBoxes();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].inputsEnabledThen);
    EXPECT_NE(errors[0].dialog.request.text.find("СЕРВЕРНАЯ"), std::string::npos);
    ExpectIdle();
  }
}

TEST_F(WindowBehaviourTest, ServiceCommandWithoutServerReachesTheHookLeavingTheInputsAlone) {
  window_->mmOperations_StartServiceClick();
  const auto errors = HookBoxes();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].inputsEnabledThen);
  EXPECT_FALSE(view_.logLines.empty());
}

TEST_F(WindowBehaviourTest, HelpOpensTheFileBesideTheProgramInTheWindowsFoldersViewer) {
  window_->mmHelpClick();
  ASSERT_EQ(view_.helpRequests.size(), 1u);
  EXPECT_EQ(view_.helpRequests[0].file, JoinPath(install_.env().folders.ExecutableFolder(), "help.chm"));
  EXPECT_TRUE(EndsWith(view_.helpRequests[0].viewer, "hh.exe"));
  EXPECT_TRUE(view_.boxes.empty());
}

TEST_F(WindowBehaviourTest, ProgressPaintsEachNewValueAndNamesTheBackupCheck) {
  window_->ReportProgress(ProgressPhase::Backup, 0, 4000);
  window_->ReportProgress(ProgressPhase::Backup, 1, 4000);  // still 0 of 1000
  window_->ReportProgress(ProgressPhase::Backup, 2000, 4000);
  window_->ReportProgress(ProgressPhase::Backup, 9000, 4000);  // never past the end
  // Values are scaled to 1000 and painted when they change: 1 of 4000 gives 0 again and is
  // skipped, 2000 gives 500, and 9000 would give 2250 and is held at 1000.
  EXPECT_EQ(view_.progressShown, (std::vector<int>{0, 500, 1000}));
  window_->EndProgress(ProgressPhase::Backup);
  EXPECT_EQ(view_.progress, -1);

  window_->ReportProgress(ProgressPhase::BackupCheck, 0, 10);
  EXPECT_EQ(view_.caption, std::string(kBusy) + "\rПроверка резервной копии");
  EXPECT_EQ(view_.progress, 0);  // shown again after the bar was hidden
  window_->EndProgress(ProgressPhase::BackupCheck);
  EXPECT_EQ(view_.caption, kBusy);

  window_->ReportScriptStatement("ALTER TABLE CLIENTS");
  EXPECT_EQ(view_.caption, std::string(kBusy) + "\rALTER TABLE CLIENTS");
  window_->ReportProgress(ProgressPhase::Script, 0, 0);  // nothing to count
  // A total of 0 leaves the bar hidden, as there is no share to show.
  EXPECT_EQ(view_.progress, -1);
}

TEST_F(WindowBehaviourTest, LogLinesReachThePaneAndTheFile) {
  window_->SaveExceptionToLog("first\rsecond");
  // Two lines are needed before the next line counts back from the end.
  ASSERT_GE(view_.logLines.size(), 2u);
  EXPECT_TRUE(EndsWith(view_.logLines[view_.logLines.size() - 2], "first"));
  // The pane gets the text split at the carriage return, the second line with a tab in front; the
  // file gets it in one piece, ended with a line break.
  EXPECT_EQ(view_.logLines.back(), "\tsecond");
  EXPECT_NE(test::SimInstallation::Contents(window_->LogFilePath()).find("first\rsecond\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace updater::windowtest
