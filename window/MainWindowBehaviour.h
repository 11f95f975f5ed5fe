#pragma once
// The main window's behaviour, written once for every window toolkit: the
// project profiles, Start with its busy and final displays, what is enabled
// when, the mode and service commands, help, the recovery offer, the
// progress rules, and the window as the update engine's host and as the
// error hook of every handler. It presents through a MainView.

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "log/ErrorHook.h"
#include "log/OperationLog.h"
#include "platform/Env.h"
#include "update/RunOutcome.h"
#include "update/UpdateHost.h"
#include "update/uUpdate.h"
#include "window/MainView.h"
#include "window/ProjectProfiles.h"

namespace updater::window {

struct MainWindowSetup {
  // The profile settings file (DefaultPassword); may be missing.
  std::string profileSettingsPath;
  // The program file whose base name is the application title.
  std::string executablePath;
};

// The final caption of a run that ended so.
const char* FinalCaption(RunOutcome outcome);

class MainWindowBehaviour : public UpdateHost, public ErrorHookHost {
 public:
  // The window's creation, after the view has made its controls: the
  // application title, the pictures from the package and a new log file.
  // Raises GeneralError for a picture that cannot be loaded and LogIoError
  // for a log that cannot be created.
  MainWindowBehaviour(platform::Env& env, const MainWindowSetup& setup, MainView& view);
  ~MainWindowBehaviour() override;
  MainWindowBehaviour(const MainWindowBehaviour&) = delete;
  MainWindowBehaviour& operator=(const MainWindowBehaviour&) = delete;

  // The default profile and the settings of the whole program run.
  void ApplyDefaultProfile();

  // The view's events, named as the window designer names the handlers.
  // Every error a handler raises ends in the error hook.
  void FormShow();  // every display of the window; acts on the first
  void OKBtnClick();
  void CancelBtnClick();
  void bbProgramLocationClick();
  // index: the "Проект" entry in the order of the profile table.
  void ProjectEntryClick(std::size_t index);
  void mmProject_CorvessaClick() { ProjectEntryClick(1); }
  void mmProject_DunmiraClick() { ProjectEntryClick(2); }
  void mmProject_BrantelClick() { ProjectEntryClick(3); }
  void mmOperations_OnlineClick();
  void mmOperations_ShutdownClick();
  void mmOperations_StartServiceClick();
  void mmOperations_StopServiceClick();
  void mmHelpClick();
  // The close box closes the window when Exit could: never while a run or
  // a mode command is under way, which would go on without a window.
  bool CanClose() const { return inputsEnabled_; }

  const std::string& ApplicationTitle() const { return applicationTitle_; }
  const std::string& LogFilePath() const { return log_->FilePath(); }
  UpdateEngine& Engine() { return engine_; }
  const std::vector<ProfileEntry>& Profiles() const { return profiles_; }

  // The engine's host.
  const ProfileValues& Profile() override { return profile_; }
  void SaveExceptionToLog(const std::string& message) override;
  void FlushLog() override;
  DialogButton ShowDialog(const DialogRequest& request) override;
  void SetStatusCaption(const std::string& text) override;
  LogPane& ScriptLog() override { return view_; }
  void ReportProgress(ProgressPhase phase, std::uint64_t done, std::uint64_t total) override;
  void ReportScriptStatement(const std::string& subject) override;
  void EndProgress(ProgressPhase phase) override;
  void ProcessMessages() override;

  // The error hook's box: the application title over the text.
  void ShowErrorBox(const std::string& text) override;
  void AEException(const std::exception& error);

  void SetControlsEnabled(bool enabled);
  // The final display of a run that ended so.
  void ShowUpdateResult(RunOutcome outcome);

 private:
  void LoadPictures();
  void ApplyProfile(const TProjectProfile& profile);
  void ShowBusy();
  // The busy caption with a second line telling what runs now, or without.
  void ShowBusyDetail(const std::string& detail);
  void HideBusy();
  void ShowPlainMessage(const std::string& text);
  // Offers the recovery from a run that died (the message tells of it) and
  // runs it when the operator agrees; raises AbortError when not.
  void RecoverAfterInterruptedRun(const std::string& message);
  template <typename Handler>
  void Guarded(Handler&& handler);

  // While the engine works on an installation (a run, its recovery, a mode
  // command), nothing else may start engine work or change the profile it
  // reads; only the outermost end enables them again.
  class EngineWork {
   public:
    explicit EngineWork(MainWindowBehaviour& window);
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;

   private:
    MainWindowBehaviour& window_;
  };
  int engineWork_ = 0;

  platform::Env& env_;
  MainView& view_;
  std::string applicationTitle_;
  std::vector<ProfileEntry> profiles_;
  ProfileValues profile_;
  bool firstShowDone_ = false;
  bool inputsEnabled_ = true;
  CaptionTone captionTone_ = CaptionTone::Maroon;
  // The bar's last shown value; -1 while it is hidden.
  int progressShown_ = -1;

  std::unique_ptr<OperationLog> log_;
  UpdateEngine engine_;
};

}  // namespace updater::window
