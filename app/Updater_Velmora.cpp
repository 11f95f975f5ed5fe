// The updater program: the main window over this machine, until the window
// is closed.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "window/ProjectProfiles.h"
#include "app/uMain.h"
#include "platform/ProcessHardening.h"

#ifndef _WIN32
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#endif

namespace {

#ifndef _WIN32
// The Firebird client converts its message texts by the locale's character
// set, and the program's texts are UTF-8: a start under a locale of another
// character set (the "C" locale of a bare session) runs under C.UTF-8.
void UseUtf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  setenv("LC_ALL", "C.UTF-8", 1);
  std::setlocale(LC_ALL, "");
}
#endif

}  // namespace

int main(int argc, char** argv) {
  updater::platform::HardenProcess();
#ifndef _WIN32
  UseUtf8Locale();
#endif
  QApplication application(argc, argv);
  // The title until the window names the program after its file.
  QApplication::setApplicationName(QStringLiteral("Updater_Velmora"));
  try {
    updater::platform::Env& env = updater::platform::DefaultEnv();
    updater::app::MainWindowSetup setup;
    setup.profileSettingsPath =
        updater::window::DefaultProfileSettingsPath(env.folders.ExecutableFolder());
    updater::app::TfrmMain frmMain(env, setup);
    frmMain.ApplyDefaultProfile();
    frmMain.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(error.what()));
    return 1;
  }
}
