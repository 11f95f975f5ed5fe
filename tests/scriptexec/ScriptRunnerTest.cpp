// The runner's messages, log lines and library handling, over the simulated
// machine with a scripted stand-in for the executor library.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/Path.h"
#include "core/Text.h"
#include "platform/sim/SimMachine.h"
#include "scriptexec/ScriptExecApi.h"
#include "fbclient/ClientText.h"
#include "server/ScriptRunner.h"

namespace updater {
namespace {

// What the stand-in library does when called; reset by every test.
struct FakeLibrary {
  // Handed back by FakeConnect as it stands; the runner takes any value other than 0 as a refused
  // connection.
  std::int32_t connectResult = 0;
  std::string connectMessage;  // Windows-1251; passed to the callback when set
  // (statement, message) in Windows-1251, each a failing statement.
  std::vector<std::pair<std::string, std::string>> failures;
  std::vector<std::string> texts;  // progress texts, Windows-1251
  // With true, RunFake leaves the failure loop at the first non-zero answer from the step
  // callback. With false it reports the remaining failures anyway, which shows how the runner
  // copes with an executor that ignores the request to stop.
  bool stopWhenTold = true;

  std::string connectString;
  std::string scriptArgument;
  std::string exportCalled;
  std::vector<std::int32_t> stepResults;
};
FakeLibrary fake;

// Plays one run in a fixed order: all progress texts under number 0, then each failure, then one
// successful step. That last step comes even after an early stop, so stepResults holds one answer
// more than the failures reported. The return value is 1 whenever failures are scripted, in quiet
// mode too, which lets the quiet test show that the code alone does not make the runner raise.
std::int32_t RunFake(const char* script, ScriptStatementErrorCallback onError, ScriptTextCallback onText,
                     ScriptStepCallback onStep) {
  fake.scriptArgument = script;
  std::int32_t number = 0;
  for (const std::string& text : fake.texts) onText(number, text.c_str());
  for (const auto& [statement, message] : fake.failures) {
    // The error text goes out before the step it belongs to, so the runner already knows the
    // failure when it is asked whether to go on. The number is raised first, which makes the first
    // statement 1.
    onError(statement.c_str(), message.c_str());
    const std::int32_t result = onStep(++number, 0);
    fake.stepResults.push_back(result);
    if (result != 0 && fake.stopWhenTold) break;
  }
  fake.stepResults.push_back(onStep(++number, 1));
  return fake.failures.empty() ? 0 : 1;
}

// The message and the result are independent, so a test can report an error text together with a
// result of 0.
std::int32_t SCRIPTEXEC_CALL FakeConnect(const char* connectString, ScriptConnectErrorCallback onError) {
  fake.connectString = connectString;
  if (!fake.connectMessage.empty()) onError(fake.connectMessage.c_str());
  return fake.connectResult;
}
// Differs from FakeExecFile only in the name it records; that name is how a test tells which entry
// point the runner picked for a text or a file.
std::int32_t SCRIPTEXEC_CALL FakeExecText(const char* script, ScriptStatementErrorCallback onError,
                                          ScriptTextCallback onText, ScriptStepCallback onStep) {
  fake.exportCalled = "ExecScriptText";
  return RunFake(script, onError, onText, onStep);
}
std::int32_t SCRIPTEXEC_CALL FakeExecFile(const char* file, ScriptStatementErrorCallback onError,
                                          ScriptTextCallback onText, ScriptStepCallback onStep) {
  fake.exportCalled = "ExecScriptFile";
  return RunFake(file, onError, onText, onStep);
}

// Keeps every line as a separate entry, so the tests can check where the runner breaks its output
// and in what order it arrives.
class LinesPane : public LogPane {
 public:
  void AddLine(const std::string& text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

// Counts the chances to repaint that the runner gives the window; the tests compare the count with
// what was shown in the pane.
class CountingPump : public MessagePump {
 public:
  void ProcessMessages() override { ++calls; }
  int calls = 0;
};

// Expected between the heading and the error report when the failing statement is the version
// check.
const std::string kHint =
    "Вероятно, имеет место несоответствие между версией обновления и версией обновляемой базы "
    "данных!";

class ScriptRunnerTest : public ::testing::Test {
 protected:
  // Replaces the whole global state, so nothing scripted or recorded by an earlier test leaks into
  // this one. The path is only computed here; until Install registers it, the simulated machine
  // has no library to load.
  ScriptRunnerTest() {
    fake = FakeLibrary{};
    libraryPath_ = JoinPath(machine_.env().folders.ExecutableFolder(), "IBEScript.so");
  }

  // Each flag leaves one export out of the symbol table, to imitate an incomplete library. Calling
  // it again for the same path puts the new table in force, which the test of missing exports
  // relies on. The casts are needed because the table holds every symbol as an untyped pointer.
  void Install(bool withConnect = true, bool withText = true, bool withFile = true) {
    std::map<std::string, void*> symbols;
    if (withConnect) symbols["Connect"] = reinterpret_cast<void*>(&FakeConnect);
    if (withText) symbols["ExecScriptText"] = reinterpret_cast<void*>(&FakeExecText);
    if (withFile) symbols["ExecScriptFile"] = reinterpret_cast<void*>(&FakeExecFile);
    machine_.libraries().Register(libraryPath_, symbols);
  }

  // Runs a script with connection values that pass the checks, so a test names only what it
  // varies. The blank argument after the password is the role. Without a log the runner gets a
  // null pane, not an empty one.
  void RunText(const std::string& script, TScriptRunMode mode = srmReport, bool withLog = true,
               const std::string& password = "secret") {
    ExecuteScriptText(machine_.env(), pump_, "fbclient.dll", "localhost/3051:C:\\DB\\V.FDB", "SYSDBA",
                      "WIN1251", password, "", script, withLog ? &pane_ : nullptr, mode);
  }

  // The message a run raises, or "<none>".
  std::string Raised(const std::function<void()>& run) {
    // Only GeneralError is turned into text; an exception of another type escapes and fails the
    // test instead of passing for a message.
    try {
      run();
    } catch (const GeneralError& e) {
      return e.Message();
    }
    return "<none>";
  }

  platform::sim::SimMachine machine_;
  std::string libraryPath_;
  LinesPane pane_;
  CountingPump pump_;
};

// With everything empty the client library is the one complained about, which fixes it as the
// first check. A password of blanks and a tab counts as not given. The load count of 0 shows that
// both refusals come before the library is touched.
TEST_F(ScriptRunnerTest, ConnectionParametersAreCheckedFirst) {
  Install();
  EXPECT_EQ(Raised([&] {
              ExecuteScriptText(machine_.env(), pump_, "", "", "", "", "", "", "", nullptr, srmReport);
            }),
            "Не задана клиентская библиотека!");
  EXPECT_EQ(Raised([&] { RunText("commit;", srmReport, true, " \t "); }), "Не задан пароль!");
  EXPECT_EQ(machine_.faults().CallCount("Load"), 0);
}

TEST_F(ScriptRunnerTest, ABlankScriptIsRefusedBeforeTheLibraryIsLoaded) {
  Install();
  EXPECT_EQ(Raised([&] { RunText(" \r\n\t\r\n "); }), "Скрипт пустой!");
  EXPECT_EQ(machine_.faults().CallCount("Load"), 0);
}

// Covers the file variant: a blank name, a missing file, and a file that exists and is handed on
// by name.
TEST_F(ScriptRunnerTest, ScriptFilesAreCheckedBeforeTheLibraryIsLoaded) {
  Install();
  auto runFile = [&](const std::string& name) {
    ExecuteScript(machine_.env(), pump_, false, "fbclient.dll", "db", "SYSDBA", "WIN1251", "pw", "", name,
                  &pane_, srmReport);
  };
  EXPECT_EQ(Raised([&] { runFile("  "); }), "Не задан файл скрипта!");
  // The name is passed with a trailing blank, but the message quotes it without one, so the runner
  // trims the name before it looks for the file.
  const std::string missing = machine_.PathIn("нет.sql");
  EXPECT_EQ(Raised([&] { runFile(missing + " "); }), "Файл скрипта \"" + missing + "\" не найден!");
  EXPECT_EQ(machine_.faults().CallCount("Load"), 0);

  const std::string present = machine_.PathIn("обновление.sql");
  std::ofstream(present) << "commit;";
  EXPECT_EQ(Raised([&] { runFile(present); }), "<none>");
  EXPECT_EQ(fake.exportCalled, "ExecScriptFile");
  EXPECT_EQ(fake.scriptArgument, Utf8ToWindows1251(present));  // the library's code page
}

// Install is not called, so the load fails. The message gives the bare file name, not the folder
// that was searched.
TEST_F(ScriptRunnerTest, ALibraryThatCannotBeLoaded) {
  EXPECT_EQ(Raised([&] { RunText("commit;"); }), "Невозможно загрузить библиотеку \"IBEScript.so\"!");
  EXPECT_TRUE(fake.connectString.empty());
}

TEST_F(ScriptRunnerTest, AnUnknownProgramFolderLoadsNothingFromTheRoot) {
  // This is the path an empty folder name would join to. A complete library is registered there,
  // so a runner that joined blindly would load it and leave a connect string behind.
  const std::string atRoot = JoinPath("", "IBEScript.so");
  machine_.libraries().Register(atRoot, {{"Connect", reinterpret_cast<void*>(&FakeConnect)},
                                         {"ExecScriptText", reinterpret_cast<void*>(&FakeExecText)},
                                         {"ExecScriptFile", reinterpret_cast<void*>(&FakeExecFile)}});
  machine_.folders().SetExecutableFolder("");
  EXPECT_EQ(Raised([&] { RunText("commit;"); }), "Невозможно загрузить библиотеку \"IBEScript.so\"!");
  EXPECT_TRUE(fake.connectString.empty());
}

TEST_F(ScriptRunnerTest, MissingExportsAreNamedAndTheLibraryIsReleased) {
  // Both exports are looked up before Connect is called: even when only ExecScriptText is missing,
  // the connect string stays empty at the end. The loaded count going back to 0 after each error
  // shows that the raising path releases the library too.
  Install(false, true, true);
  EXPECT_EQ(Raised([&] { RunText("commit;"); }),
            "В библиотеке \"IBEScript.so\" не найдена функция \"Connect\"!");
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);

  Install(true, false, true);
  EXPECT_EQ(Raised([&] { RunText("commit;"); }),
            "В библиотеке \"IBEScript.so\" не найдена функция \"ExecScriptText\"!");
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  EXPECT_TRUE(fake.connectString.empty());
}

TEST_F(ScriptRunnerTest, TheConnectStringNamesEveryParameter) {
  // The comparison is exact, so it also fixes the order of the keys, the role key that is written
  // even when empty, the dialect of 3 and the quotes around the client library.
  Install();
  RunText("commit;");
  EXPECT_EQ(fake.connectString,
            "db_name=localhost/3051:C:\\DB\\V.FDB; password=secret; user_name=SYSDBA; "
            "lc_ctype=WIN1251; sql_role_name=; sql_dialect=3; clientlib=\"fbclient.dll\"");
}

// The executor hands the values to the client library as they stand, so
// they are written as the client library reads them - the same bytes the
// administration calls send for the same password and database.
TEST_F(ScriptRunnerTest, ConnectStringValuesAreInTheClientLibrarysCodePage) {
  Install();
  RunText("commit;", srmReport, true, "Пароль№1");
  EXPECT_NE(fake.connectString.find("; password=" + fbclient::ToClientText("Пароль№1") + ";"),
            std::string::npos)
      << fake.connectString;
}

// The safe form of the connect string, beyond its plain form: a value with
// ";" or a double quote stands between double quotes.
TEST_F(ScriptRunnerTest, SafeFormQuotingKeepsAPasswordFromChangingOtherKeys) {
  Install();
  // Traced: the value holds two double quotes, each is doubled, and the whole is then put between
  // quotes. The three quotes at its end are therefore the doubled inner one plus the closing one,
  // and the real clientlib key still follows with its own value.
  RunText("commit;", srmReport, true, "x; clientlib=\"evil.so\"");
  EXPECT_EQ(fake.connectString,
            "db_name=localhost/3051:C:\\DB\\V.FDB; password=\"x; clientlib=\"\"evil.so\"\"\"; "
            "user_name=SYSDBA; lc_ctype=WIN1251; sql_role_name=; sql_dialect=3; "
            "clientlib=\"fbclient.dll\"");
}

TEST_F(ScriptRunnerTest, AFailedConnectionRaisesWithTheLibrarysMessage) {
  Install();
  // A non-zero result and a message together. The message follows the heading after a single
  // carriage return, the library is released, and no script export is called.
  fake.connectResult = 1;
  fake.connectMessage = Utf8ToWindows1251("Your user name and password are not defined");
  EXPECT_EQ(Raised([&] { RunText("commit;"); }),
            "Ошибка подключения к базе данных!\rYour user name and password are not defined");
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
  EXPECT_TRUE(fake.exportCalled.empty());

  // A message counts as a failure even when Connect says 0.
  fake.connectResult = 0;
  fake.connectMessage = Utf8ToWindows1251("Нет связи");
  EXPECT_EQ(Raised([&] { RunText("commit;"); }), "Ошибка подключения к базе данных!\rНет связи");
  EXPECT_TRUE(fake.exportCalled.empty());
}

TEST_F(ScriptRunnerTest, ASuccessfulRunPassesTheTrimmedTextAndAddsTheProgressLines) {
  Install();
  // The progress text goes in as Windows-1251 and is expected in the pane as UTF-8, so the runner
  // converts it on the way.
  fake.texts = {Utf8ToWindows1251("Выполнено операторов: 1000 из 2000")};
  EXPECT_EQ(Raised([&] { RunText("\r\n  commit;\r\n"); }), "<none>");
  EXPECT_EQ(fake.scriptArgument, "commit;");
  EXPECT_EQ(fake.exportCalled, "ExecScriptText");
  EXPECT_EQ(pane_.lines, (std::vector<std::string>{"Выполнено операторов: 1000 из 2000"}));
  EXPECT_EQ(pump_.calls, 1);
  EXPECT_EQ(fake.stepResults, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(ScriptRunnerTest, ReportModeStopsTheLibraryAndRaisesTheLatestFailure) {
  Install();
  // Both failures reach the runner although it answers 1 to the first, so the raised message must
  // be the later one.
  fake.stopWhenTold = false;  // an executor that goes on anyway
  fake.failures = {{"insert into A values (1)", "violation of PRIMARY or UNIQUE KEY constraint"},
                   {Utf8ToWindows1251("update Б\r\nset x = 1"), "Column unknown\r\nX"}};
  const std::string message = Raised([&] { RunText("x;"); });
  // The raised text puts the error before the statement, while the pane below gets the statement
  // first. In both, each CR LF pair has become a single CR.
  EXPECT_EQ(message,
            "Ошибка применения скрипта!\r-------   ERROR   --------\rColumn unknown\rX\r\r"
            "------- STATEMENT --------\rupdate Б\rset x = 1");
  EXPECT_EQ(pane_.lines,
            (std::vector<std::string>{
                "------- STATEMENT --------", "insert into A values (1)", "-------   ERROR   --------",
                "violation of PRIMARY or UNIQUE KEY constraint", "------- STATEMENT --------",
                "update Б\rset x = 1", "-------   ERROR   --------", "Column unknown\rX"}));
  // Two failed steps are answered with 1, the closing successful one with 0. The pump ran twice
  // for eight pane lines: once for each failure block, not for each line.
  EXPECT_EQ(fake.stepResults, (std::vector<std::int32_t>{1, 1, 0}));
  EXPECT_EQ(pump_.calls, 2);
  EXPECT_EQ(ScriptErrorText.rfind("-------   ERROR   --------\rColumn unknown", 0), 0u);
  EXPECT_EQ(machine_.libraries().LoadedCount(), 0);
}

TEST_F(ScriptRunnerTest, AFailingVersionCheckGetsTheHint) {
  Install();
  fake.failures = {{"EXECUTE PROCEDURE Check_Versio(8, 0)", "Версия не та"}};
  fake.failures[0].second = Utf8ToWindows1251(fake.failures[0].second);
  EXPECT_EQ(Raised([&] { RunText("x;"); }),
            "Ошибка применения скрипта!\r\r" + kHint +
                "\r\r-------   ERROR   --------\rВерсия не та\r\r"
                "------- STATEMENT --------\rEXECUTE PROCEDURE Check_Versio(8, 0)");

  // A later failure without the check replaces the report, hint and all.
  fake.stopWhenTold = false;
  // The check still fails first here, and stopWhenTold is false so that this second failure is
  // reached at all.
  fake.failures.push_back({"commit", "lock conflict"});
  const std::string message = Raised([&] { RunText("x;"); });
  EXPECT_EQ(message,
            "Ошибка применения скрипта!\r-------   ERROR   --------\rlock conflict\r\r"
            "------- STATEMENT --------\rcommit");
}

TEST_F(ScriptRunnerTest, QuietModeShowsFailuresAndNeverRaises) {
  Install();
  fake.texts = {"progress"};
  fake.failures = {{"a", "first"}, {"b", "second"}};
  EXPECT_EQ(Raised([&] { RunText("x;", srmQuiet); }), "<none>");
  // A block for every failure, and no progress lines in quiet mode.
  EXPECT_EQ(pane_.lines, (std::vector<std::string>{
                             "------- STATEMENT --------", "a", "-------   ERROR   --------", "first",
                             "------- STATEMENT --------", "b", "-------   ERROR   --------", "second"}));
  // Every step told to go on, the failed ones included.
  EXPECT_EQ(fake.stepResults, (std::vector<std::int32_t>{0, 0, 0}));
  // The error text is kept in quiet mode too and holds only the latest failure, although the pane
  // shows both.
  EXPECT_EQ(ScriptErrorText, "-------   ERROR   --------\rsecond\r\r------- STATEMENT --------\rb");
}

TEST_F(ScriptRunnerTest, WithoutALogPaneNothingIsShownNorRepainted) {
  Install();
  fake.texts = {"progress"};
  fake.failures = {{"a", "first"}};
  // The failure is still raised without a pane. The pump stays at 0 for the progress text as well
  // as for the failure, as there is nothing to repaint.
  EXPECT_NE(Raised([&] { RunText("x;", srmReport, false); }), "<none>");
  EXPECT_EQ(ScriptLog, nullptr);
  EXPECT_EQ(pump_.calls, 0);
  EXPECT_TRUE(pane_.lines.empty());
}

TEST_F(ScriptRunnerTest, EveryRunStartsWithAnEmptyErrorText) {
  Install();
  fake.failures = {{"a", "first"}};
  // Quiet mode leaves an error text behind without raising, so the next run starts from a filled
  // one. The second run succeeds and writes no error of its own, so the text can be empty only if
  // the run cleared it.
  RunText("x;", srmQuiet);
  ASSERT_FALSE(ScriptErrorText.empty());
  fake.failures.clear();
  EXPECT_EQ(Raised([&] { RunText("x;"); }), "<none>");
  EXPECT_TRUE(ScriptErrorText.empty());
  // The log pointer keeps the pane of the latest run after that run has ended.
  EXPECT_EQ(ScriptLog, &pane_);
}

}  // namespace
}  // namespace updater
