// The window's bar and caption while a run's long steps work, over the
// engine on the simulated machine: the script's statements move the bar
// and the caption names the DDL that runs; the backup's bar follows bytes,
// and the backup's check, named in the caption, fills it once more.

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "core/Path.h"
#include "platform/sim/SimPath.h"
#include "update/ProfileTable.h"
#include "tests/engine/support/SimInstallation.h"

using updater::DialogButton;
using updater::app::TfrmMain;
using updater::app::WindowDialog;
using updater::test::InstallationParts;
using updater::test::SimInstallation;

namespace {

// Five statements: three DDL on one table, then plain data.
constexpr const char* kScript =
    "CREATE TABLE CLIENTS (ID INTEGER);\r\n"
    "ALTER TABLE CLIENTS ADD NAME VARCHAR(20);\r\n"
    "CREATE UNIQUE INDEX IX_CLIENTS_NAME ON CLIENTS (NAME);\r\n"
    "INSERT INTO CLIENTS (ID, NAME) VALUES (1, 'ANNA');\r\n"
    "UPDATE VERSION_INFO SET VERSION = '8.0';\r\n";

// The window over an installation, Start pressed, every question answered
// Yes; what the bar and the caption showed on the way.
struct WatchedRun {
  explicit WatchedRun(SimInstallation& installation)
      : window(installation.env(), updater::app::MainWindowSetup{}) {
    window.ApplyDefaultProfile();
    window.SetDialogHook([](const WindowDialog& dialog) {
      const auto& buttons = dialog.request.buttons;
      return std::find(buttons.begin(), buttons.end(), DialogButton::Yes) != buttons.end()
                 ? DialogButton::Yes
                 : DialogButton::Ok;
    });
    auto* bar = window.findChild<QProgressBar*>("pbProgress");
    QObject::connect(bar, &QProgressBar::valueChanged, [this](int value) { values.push_back(value); });
    auto* caption = window.findChild<QPlainTextEdit*>("mCaptions");
    QObject::connect(caption, &QPlainTextEdit::textChanged, [this, caption] {
      const QString text = caption->toPlainText();
      if (!text.isEmpty() && (captions.isEmpty() || captions.last() != text)) captions.push_back(text);
    });
    window.findChild<QLineEdit*>("eProgramLocation")
        ->setText(QString::fromStdString(installation.ProgramFolder()));
    window.findChild<QLineEdit*>("ePassword")->setText(updater::test::kSimPassword);
    window.findChild<QPushButton*>("OKBtn")->click();
  }

  QString FinalCaption() { return window.findChild<QPlainTextEdit*>("mCaptions")->toPlainText(); }
  QString Log() { return window.findChild<QPlainTextEdit*>("mLog")->toPlainText(); }

  TfrmMain window;
  std::vector<int> values;
  QStringList captions;
};

void AddLargeFile(SimInstallation& installation) {
  const auto large = updater::platform::sim::FsPath(
      updater::JoinPath(installation.ClientFolder(), "large.bin"));
  std::ofstream(large, std::ios::binary).close();
  std::filesystem::resize_file(large, 8u << 20);
}

// The bar's values while the backup copied: up to the first full bar.
std::vector<int> BackupBar(const std::vector<int>& values) {
  const auto full = std::find(values.begin(), values.end(), 1000);
  return std::vector<int>(values.begin(), full == values.end() ? full : full + 1);
}

QString Listed(const std::vector<int>& values) {
  QStringList texts;
  for (const int value : values) texts.push_back(QString::number(value));
  return texts.join(' ');
}

}  // namespace

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void scriptMovesTheBarAndNamesItsDdl();
  void backupBarFollowsBytes();
  void backupCheckNamesItselfAndFillsTheBarAgain();
};

void ProgressWindowTest::scriptMovesTheBarAndNamesItsDdl() {
  SimInstallation installation{InstallationParts{}};
  installation.UsePackageScript(kScript);
  // The window's profile names the client library as this platform does.
  installation.firebird().AlsoServeClientLibrary(
      updater::ProfileValuesOf(*updater::FindProject("Velmora")).ClientLibrary);
  WatchedRun run(installation);

  QVERIFY2(run.FinalCaption().startsWith(QString::fromUtf8("Обновление прошло успешно.")),
           qPrintable(run.Log()));
  // The script's part of the bar: from 0, a fifth a statement.
  const auto scriptStart = std::find(run.values.rbegin(), run.values.rend(), 0).base() - 1;
  QCOMPARE(std::vector<int>(scriptStart, run.values.end()),
           (std::vector<int>{0, 200, 400, 600, 800, 1000}));
  const QString busy = QString::fromUtf8("Идет обновление...");
  QStringList expected = {busy,
                          busy + QString::fromUtf8("\nПроверка резервной копии"),
                          busy,
                          busy + "\nCREATE TABLE CLIENTS",
                          busy + "\nALTER TABLE CLIENTS",
                          busy + "\nCREATE UNIQUE INDEX IX_CLIENTS_NAME ON CLIENTS",
                          busy};
  QCOMPARE(run.captions.mid(0, expected.size()), expected);
  QVERIFY(!run.window.findChild<QProgressBar*>("pbProgress")->isVisibleTo(&run.window));
}

void ProgressWindowTest::backupBarFollowsBytes() {
  // Many small files and one large one: by bytes, the large one alone
  // moves the bar by nearly all of it, a few megabytes at a time.
  SimInstallation installation{InstallationParts{.server = false, .registeredServer = false}};
  const auto many = updater::platform::sim::FsPath(updater::JoinPath(installation.ClientFolder(), "many"));
  std::filesystem::create_directories(many);
  for (int i = 0; i < 1000; ++i) {
    std::ofstream(many / ("f" + std::to_string(i) + ".txt"), std::ios::binary) << "0123456789";
  }
  AddLargeFile(installation);
  WatchedRun run(installation);

  QVERIFY(run.FinalCaption().startsWith(QString::fromUtf8("Обновление прошло успешно.")));
  const std::vector<int> backup = BackupBar(run.values);
  std::vector<int> steps;
  for (std::size_t i = 1; i < backup.size(); ++i) steps.push_back(backup[i] - backup[i - 1]);
  std::sort(steps.rbegin(), steps.rend());
  // 8 MiB of 8 MiB and 10 KB, in two steps of 4 MiB: 499 of 1000 each.
  QVERIFY2(steps.size() >= 2 && steps[0] <= 500 && steps[0] + steps[1] >= 990,
           qPrintable(Listed(run.values)));
  QCOMPARE(backup.back(), 1000);
}

void ProgressWindowTest::backupCheckNamesItselfAndFillsTheBarAgain() {
  SimInstallation installation{InstallationParts{.server = false, .registeredServer = false}};
  AddLargeFile(installation);
  WatchedRun run(installation);

  QVERIFY(run.FinalCaption().startsWith(QString::fromUtf8("Обновление прошло успешно.")));
  const QString busy = QString::fromUtf8("Идет обновление...");
  const QString checking = busy + QString::fromUtf8("\nПроверка резервной копии");
  const auto named = std::find(run.captions.begin(), run.captions.end(), checking);
  QVERIFY2(named != run.captions.end(), qPrintable(run.captions.join(" | ")));
  QVERIFY(named + 1 != run.captions.end() && *(named + 1) == busy);
  // Once the backup has filled the bar, the check starts it from empty and
  // fills it again, the large file's copy and original each by half.
  const std::vector<int> backup = BackupBar(run.values);
  const std::vector<int> check(run.values.begin() + static_cast<std::ptrdiff_t>(backup.size()),
                               run.values.end());
  QVERIFY2(!check.empty() && check.front() == 0 && check.back() == 1000, qPrintable(Listed(run.values)));
  QVERIFY2(std::any_of(check.begin(), check.end(), [](int value) { return value > 400 && value < 600; }),
           qPrintable(Listed(run.values)));
  QVERIFY(std::is_sorted(check.begin(), check.end()));
  QVERIFY(!run.window.findChild<QProgressBar*>("pbProgress")->isVisibleTo(&run.window));
}

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
