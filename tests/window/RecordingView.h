#pragma once
// A view that keeps what the window's behaviour asked of it, as a window
// would show it, and answers its boxes and folder dialogs as a test says.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "window/MainView.h"

namespace updater::windowtest {

using window::CaptionTone;
using window::HelpRequest;
using window::Picture;
using window::WindowDialog;

// What the window looked like when a box opened.
struct ShownBox {
  WindowDialog dialog;
  std::string captionThen;
  bool inputsEnabledThen = false;
  bool engineCommandsEnabledThen = false;
  bool animationPlayingThen = false;
};

struct ProjectEntryState {
  bool visible = true;
  bool enabled = true;
  bool checked = false;
};

class RecordingView : public window::MainView {
 public:
  // The display.
  std::string title;
  std::vector<std::string> titles;  // every title set, in order
  std::string folderText;
  std::string passwordText;
  std::string caption;
  CaptionTone tone = CaptionTone::Maroon;
  std::vector<std::string> captions;  // every caption shown, in order
  std::map<Picture, std::string> pictures;
  bool resultPictureShown = false;
  Picture resultPicture = Picture::Success;
  bool animationPlaying = false;
  int progress = -1;               // -1: hidden
  std::vector<int> progressShown;  // every value painted
  bool inputsEnabled = true;
  bool engineCommandsEnabled = true;
  std::vector<ProjectEntryState> projectEntries = std::vector<ProjectEntryState>(4);
  bool plainLook = false;
  bool closed = false;
  std::vector<std::string> logLines;
  int messagePumps = 0;

  // The boxes, folder dialogs and help requests, in order.
  std::vector<ShownBox> boxes;
  std::function<DialogButton(const WindowDialog&)> answer;  // default: agree
  std::vector<std::string> folderDialogsOpenedOn;
  std::function<bool(std::string& folder)> chooseFolder;  // default: cancel
  std::vector<HelpRequest> helpRequests;
  // Pictures the view refuses, as undecodable bytes would be.
  std::vector<Picture> refusedPictures;
  // Called at each log line, to look at the window meanwhile.
  std::function<void(const std::string&)> onLogLine;

  void SetTitle(const std::string& text) override {
    title = text;
    titles.push_back(text);
  }
  std::string ProgramFolderText() override { return folderText; }
  void SetProgramFolderText(const std::string& text) override { folderText = text; }
  std::string PasswordText() override { return passwordText; }
  void SetPasswordText(const std::string& text) override { passwordText = text; }
  void ShowCaption(const std::string& text, CaptionTone captionTone) override {
    caption = text;
    tone = captionTone;
    captions.push_back(text);
  }
  bool LoadPicture(Picture picture, const std::string& bmpBytes) override {
    for (Picture refused : refusedPictures) {
      if (refused == picture) return false;
    }
    pictures[picture] = bmpBytes;
    return true;
  }
  void ShowResultPicture(Picture picture) override {
    resultPictureShown = true;
    resultPicture = picture;
  }
  void HideResultPicture() override { resultPictureShown = false; }
  void SetSearchAnimation(bool playing) override { animationPlaying = playing; }
  void ShowProgress(int thousandths) override {
    progress = thousandths;
    progressShown.push_back(thousandths);
  }
  void HideProgress() override { progress = -1; }
  void SetInputsEnabled(bool enabled) override { inputsEnabled = enabled; }
  void SetEngineCommandsEnabled(bool enabled) override { engineCommandsEnabled = enabled; }
  void SetProjectEntry(std::size_t index, bool visible, bool enabled) override {
    projectEntries.at(index).visible = visible;
    projectEntries.at(index).enabled = enabled;
  }
  void CheckProjectEntry(std::size_t index) override {
    for (std::size_t i = 0; i < projectEntries.size(); ++i) projectEntries[i].checked = i == index;
  }
  void ApplyPlainLook() override { plainLook = true; }
  DialogButton Ask(const WindowDialog& dialog) override {
    boxes.push_back({dialog, caption, inputsEnabled, engineCommandsEnabled, animationPlaying});
    return answer ? answer(dialog) : Agree(dialog);
  }
  bool ChooseFolder(const std::string& dialogCaption, std::string& folder) override {
    folderDialogCaption = dialogCaption;
    folderDialogsOpenedOn.push_back(folder);
    return chooseFolder ? chooseFolder(folder) : false;
  }
  void OpenHelp(const HelpRequest& request) override { helpRequests.push_back(request); }
  void ProcessMessages() override { ++messagePumps; }
  void Close() override { closed = true; }
  void AddLine(const std::string& text) override {
    logLines.push_back(text);
    if (onLogLine) onLogLine(text);
  }

  std::string folderDialogCaption;

  // The operator goes on wherever asked.
  static DialogButton Agree(const WindowDialog& dialog) {
    for (DialogButton button : dialog.request.buttons) {
      if (button == DialogButton::Yes) return button;
    }
    return DialogButton::Ok;
  }
};

}  // namespace updater::windowtest
