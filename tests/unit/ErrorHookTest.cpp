/*
 * Checks what happens to an error nobody caught: its message goes to the log and, with a closing
 * point where one is needed, to an error box. A recording host stands in for log and box, so the
 * tests can compare what reached each of them and can make the log fail. The last test puts the
 * real operation log over a simulated machine in its place, so the failure comes from the file
 * itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "log/ErrorHook.h"
#include "log/LogIoError.h"
#include "log/OperationLog.h"
#include "platform/sim/SimMachine.h"

namespace updater {
namespace {

class RecordingHost : public ErrorHookHost {
 public:
  // The message is recorded before the throw, so a test can tell a log that failed from a log that
  // was not called.
  void SaveExceptionToLog(const std::string& message) override {
    logged.push_back(message);
    if (logFails) throw LogIoError("Не удалось записать в файл журнала \"x.log\"!");
  }
  void ShowErrorBox(const std::string& text) override { shown.push_back(text); }

  bool logFails = false;
  std::vector<std::string> logged;
  std::vector<std::string> shown;
};

TEST(ErrorBoxText, AddsAPointAfterCharactersAboveIt) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // The rule goes by character code: a last character above the point (0x2E) gets one added. "/"
  // is 0x2F and gets it; "-" (0x2D), "," (0x2C), ")" (0x29), "!" (0x21) and CR (0x0D) do not. The
  // Cyrillic letters and the closing quotation mark lie above it as well.
  for (const Case& c :
       {Case{"Ошибка", "Ошибка."}, Case{"Ошибка.", "Ошибка."}, Case{"Готово!", "Готово!"},
        Case{"error", "error."}, Case{"value 5", "value 5."}, Case{"(see log)", "(see log)"},
        Case{"a,", "a,"}, Case{"a-", "a-"}, Case{"a/", "a/."}, Case{"Ё", "Ё."}, Case{"«текст»", "«текст»."},
        Case{"line\r", "line\r"}}) {
    EXPECT_EQ(ErrorBoxText(c.message), c.shown) << c.message;
  }
}

TEST(HandleUnhandledError, LogsAndShowsWhatIsNotSilent) {
  struct Case {
    const char* name;
    // Held by pointer and passed on as a reference, so the handler still sees the real type.
    // Stored by value as std::exception, an AbortError would lose what sets it apart.
    std::shared_ptr<std::exception> error;
    bool logFails;
    std::vector<std::string> logged;
    std::vector<std::string> shown;
  };
  const std::string logFailure = "Не удалось записать в файл журнала \"x.log\"!";
  // An abort and an empty message reach neither log nor box, even when the log would fail. When
  // logging a real message fails, the box shows both texts joined by CR: "Ошибка." first, then the
  // log's own failure, which ends in "!" and so gets no point.
  const std::vector<Case> cases = {
      {"abort", std::make_shared<AbortError>(), false, {}, {}},
      {"empty message", std::make_shared<GeneralError>(""), false, {}, {}},
      {"message",
       std::make_shared<GeneralError>("Ошибка подключения"),
       false,
       {"Ошибка подключения"},
       {"Ошибка подключения."}},
      {"message with its own mark",
       std::make_shared<GeneralError>("Нет связи!"),
       false,
       {"Нет связи!"},
       {"Нет связи!"}},
      {"several lines", std::make_shared<GeneralError>("a\rb"), false, {"a\rb"}, {"a\rb."}},
      {"any other error",
       std::make_shared<std::runtime_error>("bad thing"),
       false,
       {"bad thing"},
       {"bad thing."}},
      {"log fails", std::make_shared<GeneralError>("Ошибка"), true, {"Ошибка"}, {"Ошибка.\r" + logFailure}},
      {"abort with a failing log", std::make_shared<AbortError>(), true, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.logFails = c.logFails;
    HandleUnhandledError(*c.error, host);
    EXPECT_EQ(host.logged, c.logged);
    EXPECT_EQ(host.shown, c.shown);
  }
}

// The hook over the real log: when the file cannot be appended to, the pane
// line is there and the box tells both.
TEST(HandleUnhandledError, OverTheOperationLogWhoseFileFails) {
  struct Pane : LogPane {
    void AddLine(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
  } pane;
  platform::sim::SimMachine machine;
  OperationLog log(machine.env(), pane);
  // Keeps a reference to the log, which in turn was given the pane and the machine, so those are
  // declared first and outlive it.
  struct Host : ErrorHookHost {
    explicit Host(OperationLog& log) : log(log) {}
    void SaveExceptionToLog(const std::string& message) override { log.SaveExceptionToLog(message); }
    void ShowErrorBox(const std::string& text) override { shown.push_back(text); }
    OperationLog& log;
    std::vector<std::string> shown;
  } host(log);
  // Set after the log is built, so the fault can affect only appends made from here on.
  machine.faults().FailEvery("AppendFile");

  HandleUnhandledError(GeneralError("Сбой"), host);

  // The pane has the line although the file does not. The expected time is a fixed one, with no
  // leading zero in the hour.
  EXPECT_EQ(pane.lines, std::vector<std::string>({"05.03.2024 - 9:07:03: Сбой"}));
  ASSERT_EQ(host.shown.size(), 1u);
  EXPECT_EQ(host.shown[0], "Сбой.\rНе удалось записать в файл журнала \"" + log.FilePath() + "\"!");
}

}  // namespace
}  // namespace updater
