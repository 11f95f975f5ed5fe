// The update engine on the real server and real files, through a test host:
// the mode commands with their already-in-mode warnings, the sample
// installation updated to 8.0, and a second run that stops at the version
// gate and rolls back to exactly what it found.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "platform/Env.h"
#include "tests/scriptexec/DatabaseSignature.h"
#include "tests/scriptexec/TestDatabase.h"
#include "tests/support/ProgramFolderEnv.h"
#include "tools/sample/SampleFiles.h"
#include "update/RunOutcome.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using scriptexec::testing::Signature;
using scriptexec::testing::TempFolder;
using scriptexec::testing::TestDatabase;
using scriptexec::testing::TestPassword;

// Keeps the script log lines in the order they come, so the engine can run without a window.
class LinePane : public LogPane {
 public:
  void AddLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Answers every question with Yes and keeps what it was shown.
class RecordingHost : public UpdateHost {
 public:
  RecordingHost() {
    // The values go in by position, so their order must follow the fields of ProfileValues.
    profile_ = {"libfbclient.so.2", sample::kDatabaseFile, "Velmora.exe", "localhost/3051:", 2, "Velmora"};
  }
  const ProfileValues& Profile() override { return profile_; }
  void SaveExceptionToLog(const std::string& message) override { log.push_back(message); }
  // Falls back to Ok when Yes is not among the buttons, whatever else is offered. The text is
  // stored before the answer, so tests can compare exactly what was asked.
  DialogButton ShowDialog(const DialogRequest& request) override {
    dialogs.push_back(request.text);
    return std::find(request.buttons.begin(), request.buttons.end(), DialogButton::Yes) !=
                   request.buttons.end()
               ? DialogButton::Yes
               : DialogButton::Ok;
  }
  void SetStatusCaption(const std::string& text) override { caption = text; }
  LogPane& ScriptLog() override { return scriptPane; }
  // Each report overwrites the one before, and the phase is dropped.
  void ReportProgress(ProgressPhase, std::uint64_t done, std::uint64_t total) override {
    lastProgress = {done, total};
  }
  void ProcessMessages() override {}

  // Lets a test look at one command at a time. The progress and the script pane keep what they
  // hold.
  void Clear() {
    log.clear();
    dialogs.clear();
    caption.clear();
  }

  std::vector<std::string> log;
  std::vector<std::string> dialogs;
  std::string caption;
  std::pair<std::uint64_t, std::uint64_t> lastProgress;
  LinePane scriptPane;

 private:
  ProfileValues profile_;
};

// Binary mode keeps the line breaks as they are in the file. A file that cannot be opened reads as
// an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file of a tree by its relative path, with its bytes.
std::map<std::string, std::string> TreeContent(const fs::path& root) {
  // Relative paths let two trees in different places compare equal, such as the program folder and
  // its saved copy. Directories without files leave no trace in the map.
  std::map<std::string, std::string> content;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) content[fs::relative(entry.path(), root).string()] = ReadAll(entry.path());
  }
  return content;
}

// Looks at the direct entries of the folder and not below them. Directory order is unspecified, so
// the paths are sorted.
std::vector<fs::path> TemporaryTrees(const fs::path& programFolder) {
  std::vector<fs::path> trees;
  for (const auto& entry : fs::directory_iterator(programFolder)) {
    if (entry.path().filename().string().rfind("Tmp$", 0) == 0) trees.push_back(entry.path());
  }
  std::sort(trees.begin(), trees.end());
  return trees;
}

// Builds a small installation in a temporary folder for each test: client files under Program and
// a copy of the sample database under DB_Data.
class EngineUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(program_ / "Program" / "Plugins");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the engine sees them. Their few bytes are easy to tell from the files of the
    // package.
    std::ofstream(program_ / "Program" / "Velmora.exe", std::ios::binary) << "client 7.1";
    std::ofstream(program_ / "Program" / "Velmora.chm", std::ios::binary) << "help 7.1";
    std::ofstream(program_ / "Program" / "Plugins" / "reports.dll", std::ios::binary) << "reports";
    fs::create_directories(program_ / "DB_Data");
    database_ = (program_ / "DB_Data" / sample::kDatabaseFile).string();
    // Tests change the database, so they work on a copy and the sample stays as it is.
    fs::copy_file(fs::path(SAMPLE_FOLDER) / sample::kDatabaseFile, database_);
    // The database server opens the file under its own account, which may be neither the owner nor
    // in the group of the user running the test.
    fs::permissions(database_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::group_write | fs::perms::others_read |
                                   fs::perms::others_write);
  }

  // The TestDatabase lives for this call, so the test keeps no connection of its own open while
  // the engine works.
  std::string DatabaseSignature() {
    TestDatabase db(database_);
    return Signature(db);
  }

  // Members are built in this order and the later ones depend on it: env_ refers into
  // libraryFolder_, engine_ takes env_ and host_, and program_ is a path inside work_.
  testsupport::ProgramFolderEnv libraryFolder_{SCRIPTEXEC_LIBRARY_FOLDER};
  platform::Env& env_ = libraryFolder_.env();
  RecordingHost host_;
  UpdateEngine engine_{env_, host_};
  TempFolder work_{"velmora-engine-"};
  fs::path program_ = fs::path(work_.In("Velmora"));
  std::string database_;
};

TEST_F(EngineUpdateTest, ModeCommandsAndTheirAlreadyInModeWarnings) {
  const std::string folder = program_.string();
  struct Step {
    bool online;
    const char* dialog;
  };
  // Each command comes twice: the first call changes the mode, the second finds it already set and
  // has to say so without throwing. The steps build on each other, since they share one database.
  const Step steps[] = {
      {false, "База данных переведена в однопользовательский режим."},
      {false, "База данных уже находится в однопользовательском режиме."},
      {true, "База данных переведена в многопользовательский режим."},
      {true, "База данных уже работает в многопользовательском режиме."},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dialog);
    host_.Clear();
    if (step.online) {
      ASSERT_NO_THROW(engine_.RunOnlineCommand(folder, TestPassword()));
    } else {
      ASSERT_NO_THROW(engine_.RunShutdownCommand(folder, TestPassword()));
    }
    // Exactly one dialog is allowed per command, and its text must also be the last line of the
    // log.
    EXPECT_EQ(host_.dialogs, std::vector<std::string>{step.dialog});
    ASSERT_FALSE(host_.log.empty());
    EXPECT_EQ(host_.log.back(), step.dialog);
  }
  EXPECT_EQ(engine_.ServerParams().ServiceName, "NorvikFireXBirdServer");
}

TEST_F(EngineUpdateTest, UpdatesTheSampleTo80AndASecondRunRollsBackToWhatItFound) {
  const std::string folder = program_.string();
  // Taken before the first run, to be compared with the copy that the update leaves under Old.
  const auto clientBefore = TreeContent(program_ / "Program");

  ASSERT_NO_THROW(engine_.RunUpdate(folder, TestPassword()));

  const std::string updated = DatabaseSignature();
  EXPECT_EQ(updated.substr(0, 8), "8.0.0.0\n");
  const auto clientAfter = TreeContent(program_ / "Program");
  // The sizes show that both files were replaced; SetUp wrote 10 and 8 bytes. reports.dll keeps
  // its content from SetUp.
  EXPECT_EQ(clientAfter.at("Velmora.exe").size(), 1723904u);
  EXPECT_EQ(clientAfter.at("Velmora.chm").size(), 1514725u);
  EXPECT_EQ(clientAfter.at("Plugins/reports.dll"), "reports");
  // A successful run leaves one temporary tree: New is gone, while Old keeps the former client
  // files and the database. The count is asserted because trees[0] is used below.
  const auto trees = TemporaryTrees(program_);
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_FALSE(fs::exists(trees[0] / "New"));
  EXPECT_EQ(TreeContent(trees[0] / "Old" / "Program"), clientBefore);
  EXPECT_TRUE(fs::exists(trees[0] / "Old" / "DB_Data" / sample::kDatabaseFile));
  EXPECT_FALSE(engine_.LastRun().rolledBack);
  const std::vector<std::string> tail = {
      "Обновление клиентской части",
      "Выполняется копирование и замена файлов и каталогов клиентского приложения",
      "Временная папка \"" + (trees[0] / "New").string() + "/\" удалена",
      "Перевод базы данных в многопользовательский режим (OnLine)",
      "База данных переведена в многопользовательский режим."};
  // With fewer lines than tail has, end() minus its size would point before the start of the log.
  ASSERT_GE(host_.log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(host_.log.end() - tail.size(), host_.log.end()), tail);

  // The same package again: the script stops at its version gate.
  host_.Clear();
  // ADD_FAILURE is reached when RunUpdate returns normally. It does not end the test, so the state
  // after the run is still checked.
  try {
    engine_.RunUpdate(folder, TestPassword());
    ADD_FAILURE() << "the second run passed the version gate";
  } catch (const GeneralError& error) {
    EXPECT_EQ(error.Message(), "") << "a complete rollback ends silently";
  }
  EXPECT_TRUE(engine_.LastRun().rolledBack);
  EXPECT_EQ(host_.caption, "Обновление завершено с ошибками.\rВыполняется откат изменений!");
  EXPECT_EQ(OutcomeOf(RunEnd::Failed, engine_.LastRun()), RunOutcome::RolledBack)
      << "restored completely and online";
  // The second run has to restore what the first one left, not what SetUp made, so the comparison
  // is with clientAfter.
  EXPECT_EQ(TreeContent(program_ / "Program"), clientAfter);
  // The signature includes the generator values, which rolling back a transaction does not undo,
  // so this asks for more than a transaction rollback.
  EXPECT_EQ(DatabaseSignature(), updated) << "the database is back as it was, and online";
}

}  // namespace
}  // namespace updater
