// The database mode commands of the service menu: online and shutdown by
// hand, on the database of the typed program folder.

#include "core/Errors.h"
#include "server/uIBEScript.h"
#include "update/uUpdate.h"

namespace updater {
namespace {

// The server's answer for a database already in the requested mode.
constexpr char kAlreadyInModeMarker[] = "Target shutdown mode is invalid for database";

struct ModeTexts {
  const char* announce;
  const char* done;
  const char* alreadyInMode;
};

constexpr ModeTexts kOnlineTexts{"Перевод базы данных в многопользовательский режим (OnLine)",
                                 "База данных переведена в многопользовательский режим.",
                                 "База данных уже работает в многопользовательском режиме."};
constexpr ModeTexts kShutdownTexts{"Перевод базы данных в однопользовательский режим (Shutdown)",
                                   "База данных переведена в однопользовательский режим.",
                                   "База данных уже находится в однопользовательском режиме."};

}  // namespace

void UpdateEngine::RunOnlineCommand(const std::string& programFolderText, const std::string& password) {
  RunModeCommand(programFolderText, password, true);
}

void UpdateEngine::RunShutdownCommand(const std::string& programFolderText, const std::string& password) {
  RunModeCommand(programFolderText, password, false);
}

void UpdateEngine::RunModeCommand(const std::string& programFolderText, const std::string& password,
                                  bool online) {
  const ModeTexts& texts = online ? kOnlineTexts : kShutdownTexts;
  // No package check: bringing a database online is the way out of a
  // failed run, and a damaged package must not block it.
  const auto hold = BeginOnInstallation(programFolderText, false);
  RefuseAfterInterruptedRun();
  LogAndRepaint(texts.announce);
  if (!vars_.ServerPartFound) {
    throw GeneralError(
        "Программа обновления, исходя из заданного пути к обновляемой программе, обнаружила, что "
        "на данном компьютере отсутствует СЕРВЕРНАЯ часть обновляемой программы, поэтому "
        "выполнение данной функции невозможно!");
  }
  std::string failure;
  bool failed = false;
  try {
    if (online) {
      SetDatabaseOnline(env_, vars_.ClientLibrary, vars_.DatabaseString, "SYSDBA", password);
    } else {
      SetDatabaseShutdown(env_, vars_.ClientLibrary, vars_.DatabaseString, "SYSDBA", password);
    }
  } catch (const GeneralError& error) {
    failed = true;
    failure = error.Message();
    host_.ProcessMessages();
    if (failure.find(kAlreadyInModeMarker) == std::string::npos) throw;
  }
  if (failed) {
    LogAndRepaint(texts.alreadyInMode);
    Ask(DialogKind::Warning, texts.alreadyInMode, {DialogButton::Ok}, DialogButton::Ok, DialogButton::Ok,
        DialogButton::Ok);
    return;
  }
  record_.databaseShutDown = !online;
  LogAndRepaint(texts.done);
  Ask(DialogKind::Information, texts.done, {DialogButton::Ok}, DialogButton::Ok, DialogButton::Ok,
      DialogButton::Ok);
}

}  // namespace updater
