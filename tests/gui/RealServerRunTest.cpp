// The window's Start over this machine and the real Firebird server: the
// sample 7.1 installation (database and client files) is updated to 8.0 by
// the package this test program carries, as an operator would see it.

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPassword.h"
#include "tests/support/Isql.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

class RealServerRunTest : public QObject {
  Q_OBJECT

 public:
  // Before QTest runs anything: its watchdog thread reads the environment
  // as each test function starts, and a setenv then, which may move the
  // environment, makes that read fault.
  RealServerRunTest() { isql::UseTestCredentials(); }

 private slots:
  void startUpdatesTheSampleInstallation();
};

void RealServerRunTest::startUpdatesTheSampleInstallation() {
  // The server (user firebird) works in the installation, so it lies in an
  // open temporary folder on a local disk. The program folder is sticky:
  // the updater works on none where other users may rename its entries.
  const updater::testsupport::TempFolder work("velmora-gui-server-");
  const fs::path folder = fs::path(work.Path()) / "Velmora";
  fs::create_directories(folder / "Program");
  fs::create_directories(folder / "DB_Data");
  fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(folder / "DB_Data", fs::perms::all);
  std::ofstream(folder / "Program" / "Velmora.exe", std::ios::binary) << "client 7.1";
  const fs::path database = folder / "DB_Data" / "Velmora.fdb";
  fs::copy_file(fs::path(SAMPLE_FOLDER) / "Velmora.fdb", database);
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const std::string connection = "localhost/3051:" + database.string();
  QCOMPARE(isql::Value(connection, "select VERSIO from ATTRS"), std::string("7"));

  updater::app::TfrmMain window(updater::platform::DefaultEnv(), updater::app::MainWindowSetup{});
  window.ApplyDefaultProfile();
  std::vector<updater::app::WindowDialog> boxes;
  // At the run's first question the operator chooses the database and
  // service commands and another project: none may act during the run.
  std::size_t boxesAfterEntries = 0;
  window.SetDialogHook([&](const updater::app::WindowDialog& dialog) {
    boxes.push_back(dialog);
    if (boxes.size() == 1) {
      for (const char* entry : {"mmOperations_Shutdown", "mmOperations_Online", "mmOperations_StopService",
                                "mmProject_Corvessa"}) {
        window.findChild<QAction*>(entry)->trigger();
      }
      boxesAfterEntries = boxes.size();
    }
    for (updater::DialogButton button : dialog.request.buttons) {
      if (button == updater::DialogButton::Yes) return button;
    }
    return updater::DialogButton::Ok;
  });
  window.findChild<QLineEdit*>("eProgramLocation")->setText(QString::fromStdString(folder.string()));
  window.findChild<QLineEdit*>("ePassword")
      ->setText(QString::fromStdString(updater::testsupport::TestPassword()));
  window.findChild<QPushButton*>("OKBtn")->click();

  const QString log = window.findChild<QPlainTextEdit*>("mLog")->toPlainText();
  QVERIFY2(window.findChild<QPlainTextEdit*>("mCaptions")
               ->toPlainText()
               .startsWith(QString::fromUtf8("Обновление прошло успешно.")),
           qPrintable(log.right(2000)));
  for (const auto& box : boxes) {
    QVERIFY2(box.request.kind != updater::DialogKind::Error, box.request.text.c_str());
  }
  QCOMPARE(isql::Value(connection, "select VERSIO from ATTRS"), std::string("8"));
  QCOMPARE(ReadAll(folder / "Program" / "Velmora.exe"),
           ReadAll(fs::path(VELMORA_SAMPLE_PACKAGE_DIR) / "Velmora.exe"));
  // The script's statements were reported in the pane.
  QVERIFY(log.contains(QString::fromUtf8("Скрипт выполнен")));
  QCOMPARE(boxesAfterEntries, std::size_t{1});
  QCOMPARE(window.Form().Profile().ProjectCode, std::string("Velmora"));

  // After the run the commands work again.
  boxes.clear();
  window.findChild<QAction*>("mmOperations_Online")->trigger();
  QCOMPARE(boxes.size(), std::size_t{1});
  QCOMPARE(QString::fromStdString(boxes[0].request.text),
           QString::fromUtf8("База данных уже работает в многопользовательском режиме."));
}

QTEST_MAIN(RealServerRunTest)
#include "RealServerRunTest.moc"
