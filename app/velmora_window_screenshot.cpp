// Takes a picture of the updater window after an update: opens the window
// on an installation, answers every question Yes, presses Start and, when
// the run is over, takes the window's pixels from the screen (an X server,
// under Xvfb for the README's picture).
//
//   velmora-window-screenshot PROGRAM_FOLDER OUTPUT.png
//
// The SYSDBA password comes from ISC_PASSWORD. Exit code 0 when the update
// succeeded and the picture was written, 1 otherwise, 64 for wrong usage.

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "window/ProjectProfiles.h"
#include "app/uMain.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora-window-screenshot PROGRAM_FOLDER OUTPUT.png\n");
    return 64;
  }
  const char* password = std::getenv("ISC_PASSWORD");
  try {
    updater::platform::Env& env = updater::platform::DefaultEnv();
    updater::app::TfrmMain window(env, updater::app::MainWindowSetup{});
    window.ApplyDefaultProfile();
    window.SetDialogHook([](const updater::app::WindowDialog& dialog) {
      QString text = QString::fromStdString(dialog.request.text);
      text.replace(QChar('\r'), QChar('\n'));
      std::fprintf(stderr, "%s: %s\n", dialog.caption.c_str(), text.toUtf8().constData());
      for (updater::DialogButton button : dialog.request.buttons) {
        if (button == updater::DialogButton::Yes) return button;
      }
      return updater::DialogButton::Ok;
    });
    window.findChild<QLineEdit*>("eProgramLocation")->setText(QString::fromLocal8Bit(argv[1]));
    window.findChild<QLineEdit*>("ePassword")->setText(QString::fromLocal8Bit(password ? password : ""));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    window.findChild<QPushButton*>("OKBtn")->click();
    // Let the final display paint before the picture is taken.
    QTest::qWait(300);
    const QRect frame = window.frameGeometry();
    const QPixmap picture = window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                        frame.height());
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 1;
    const QString caption = window.findChild<QPlainTextEdit*>("mCaptions")->toPlainText();
    std::fprintf(stderr, "%s\n", caption.toUtf8().constData());
    return caption.startsWith(QString::fromUtf8("Обновление прошло успешно.")) ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
