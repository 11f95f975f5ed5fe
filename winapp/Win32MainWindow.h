#pragma once
// The updater's main window on Windows: the design's controls made with
// user32 and the common controls, presenting the main window's behaviour.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Env.h"
#include "window/MainView.h"
#include "window/MainWindowBehaviour.h"
#include "winapp/GdiObject.h"

namespace updater::winapp {

class Win32MainWindow final : public window::MainView {
 public:
  // Creates the window hidden, with its controls, then the behaviour over
  // it. Raises what the behaviour's creation raises, and GeneralError when
  // a window cannot be made. onDestroyed runs when the window is gone (the
  // program ends its message loop there).
  Win32MainWindow(platform::Env& env, const window::MainWindowSetup& setup,
                  std::function<void()> onDestroyed = {});
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  window::MainWindowBehaviour& Behaviour() { return *behaviour_; }
  // The window; null once it has been destroyed.
  HWND Handle() const { return window_; }
  // Shows the window; its first display runs FormShow.
  void Show(int showCommand);
  // Tab, Enter and the other dialog keys for the window's controls: true
  // when the message was one and has been handled.
  bool HandleDialogKey(MSG& message);

  // MainView.
  void AddLine(const std::string& text) override;
  void SetTitle(const std::string& text) override;
  std::string ProgramFolderText() override;
  void SetProgramFolderText(const std::string& text) override;
  std::string PasswordText() override;
  void SetPasswordText(const std::string& text) override;
  void ShowCaption(const std::string& text, window::CaptionTone tone) override;
  bool LoadPicture(window::Picture picture, const std::string& bmpBytes) override;
  void ShowResultPicture(window::Picture picture) override;
  void HideResultPicture() override;
  void SetSearchAnimation(bool playing) override;
  void ShowProgress(int thousandths) override;
  void HideProgress() override;
  void SetInputsEnabled(bool enabled) override;
  void SetEngineCommandsEnabled(bool enabled) override;
  void SetProjectEntry(std::size_t index, bool visible, bool enabled) override;
  void CheckProjectEntry(std::size_t index) override;
  void ApplyPlainLook() override;
  DialogButton Ask(const window::WindowDialog& dialog) override;
  bool ChooseFolder(const std::string& caption, std::string& folder) override;
  void OpenHelp(const window::HelpRequest& request) override;
  void ProcessMessages() override;
  void Close() override;

 private:
  struct ProjectEntry {
    std::wstring caption;
    bool visible = true;
    bool enabled = true;
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnAreaMessage(HWND area, UINT message, WPARAM wParam, LPARAM lParam);
  // The messages that both the window and its areas handle for their
  // children; false when the message is none of them.
  bool OnChildMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void OnCommand(int id);
  LRESULT OnControlColour(HWND parent, HDC dc, HWND control);
  void PaintArea(HWND area);
  void DrawPicture(const DRAWITEMSTRUCT& item);

  void CreateControls();
  void CreateMenus();
  void AddTooltip(HWND control, const wchar_t* text);
  // Places every control at the design values scaled to the window's
  // density, with the fonts of that density.
  void Layout();
  void MakeFonts();
  void ScalePictures();
  void SetMenuBackground(COLORREF colour);
  void ApplyProjectEntry(std::size_t index);
  bool EngineCommandEnabled(int id) const;
  HWND Control(int id) const;
  void Repaint(HWND control);
  // Runs a handler of the behaviour; an error that escapes it ends in the
  // behaviour's error hook, never in the system's code that called us.
  template <typename Handler>
  void Guarded(Handler&& handler);

  std::function<void()> onDestroyed_;
  HWND window_ = nullptr;
  // The control that has the keyboard while the window is active.
  HWND focusedControl_ = nullptr;
  int dpi_ = 96;
  bool plainLook_ = false;
  bool engineCommandsEnabled_ = true;
  window::CaptionTone tone_ = window::CaptionTone::Maroon;
  window::Picture resultPicture_ = window::Picture::Success;

  HMODULE shell32_ = nullptr;
  HWND tooltips_ = nullptr;
  std::vector<HWND> controls_;  // by ControlId, from kGbConnection

  HMENU menuBar_ = nullptr;
  HMENU projectMenu_ = nullptr;  // owned here once taken off the bar
  bool projectMenuOnBar_ = true;
  std::vector<ProjectEntry> projectEntries_;
  std::size_t checkedProject_ = 0;

  Brush menuBrush_;  // MenuBrush
  Font windowFont_;
  Font boldFont_;
  Font captionFont_;
  Bitmap logotype_;
  Bitmap successBitmap_;
  Bitmap errorBitmap_;
  // The pictures at the window's density, and the logo as the brush the
  // labels over it paint their background with.
  Bitmap scaledLogotype_;
  Bitmap scaledSuccess_;
  Bitmap scaledErrors_;
  Brush logotypeBrush_;

  std::unique_ptr<window::MainWindowBehaviour> behaviour_;
};

}  // namespace updater::winapp
