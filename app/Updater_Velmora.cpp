// The updater program: the main window over this machine, until the window
// is closed.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "window/ProjectProfiles.h"
#include "app/uMain.h"
#include "core/Utf8Locale.h"
#include "platform/ProcessHardening.h"

int main(int argc, char** argv) {
  updater::platform::HardenProcess();
  updater::UseUtf8Locale();
  QApplication application(argc, argv);
  // The title until the window names the program after its file.
  QApplication::setApplicationName(QStringLiteral("Updater_Velmora"));
  try {
    updater::platform::Env& env = updater::platform::DefaultEnv();
    updater::app::MainWindowSetup setup;
    setup.profileSettingsPath = updater::window::DefaultProfileSettingsPath(env.folders.ExecutableFolder());
    updater::app::TfrmMain frmMain(env, setup);
    frmMain.ApplyDefaultProfile();
    frmMain.show();
    return QApplication::exec();
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromStdString(error.what()));
    return 1;
  }
}
