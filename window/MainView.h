#pragma once
// What the main window's behaviour asks of a window toolkit. The Qt window
// (Linux), the native Win32 window (Windows) and the tests' recording view
// implement it; a view presents and reports the operator's actions to the
// behaviour, and decides nothing itself.

#include <cstddef>
#include <string>

#include "log/LogPane.h"
#include "update/UpdateHost.h"
#include "window/WindowDialog.h"

namespace updater::window {

// The status caption's font colours: maroon (128, 0, 0), green (0, 128, 0).
enum class CaptionTone { Maroon, Green };

// The package's three pictures (resources of type IMAGES).
enum class Picture { Logotype, Success, Errors };

// The help viewer and the file it is to open. A platform without the
// viewer opens the file with the desktop's own opener.
struct HelpRequest {
  std::string viewer;  // the Windows folder's hh.exe
  std::string file;    // help.chm beside the program
};

// The log pane is the view's LogPane: lines added as they stand.
class MainView : public LogPane {
 public:
  // The window's caption (and the application title on the taskbar).
  virtual void SetTitle(const std::string& text) = 0;

  // The two inputs, eProgramLocation and ePassword.
  virtual std::string ProgramFolderText() = 0;
  virtual void SetProgramFolderText(const std::string& text) = 0;
  virtual std::string PasswordText() = 0;
  virtual void SetPasswordText(const std::string& text) = 0;

  // The status caption mCaptions made visible with the text (CR line
  // breaks) in the tone, and painted at once: the engine gives the window
  // no time between its reports.
  virtual void ShowCaption(const std::string& text, CaptionTone tone) = 0;

  // Takes one of the package's pictures (24-bit BMP bytes); false when
  // the bytes are no picture this view can show. The logotype is drawn at
  // once into the logo area; the two result pictures are kept for
  // ShowResultPicture.
  virtual bool LoadPicture(Picture picture, const std::string& bmpBytes) = 0;
  // Image1 with the success or the error picture, or hidden.
  virtual void ShowResultPicture(Picture picture) = 0;
  virtual void HideResultPicture() = 0;

  // aProgress: shown and playing, or hidden and stopped at its stop frame.
  virtual void SetSearchAnimation(bool playing) = 0;

  // The thin bar under the status caption, in thousandths, painted at
  // once; hidden until shown and after HideProgress.
  virtual void ShowProgress(int thousandths) = 0;
  virtual void HideProgress() = 0;

  // gbConnection and pBtn with everything in them: the folder box, "...",
  // the password box, Start and Exit. The menu bar is not affected.
  virtual void SetInputsEnabled(bool enabled) = 0;
  // The entries that start engine work or change the profile it reads: the
  // "Проект" entries and the four "Сервис" entries. An entry disabled on
  // its own (SetProjectEntry) stays disabled.
  virtual void SetEngineCommandsEnabled(bool enabled) = 0;

  // The "Проект" entry at index (the order of the profile table).
  virtual void SetProjectEntry(std::size_t index, bool visible, bool enabled) = 0;
  // Checks the entry at index; the others of its radio group lose the check.
  virtual void CheckProjectEntry(std::size_t index) = 0;

  // The plain look of the default project at first display: the window,
  // gbLog, gbConnection, pBtn and the caption in COLOR_BTNFACE, the three
  // labels regular in COLOR_WINDOWTEXT, a COLOR_BTNFACE menu background,
  // the "Проект" and "Справка" entries removed from the bar, Img hidden.
  virtual void ApplyPlainLook() = 0;

  // A modal message box; its answer as the box was left.
  virtual DialogButton Ask(const WindowDialog& dialog) = 0;
  // The system's folder dialog with the caption, opened on folder (empty:
  // none); true with the confirmed folder in folder.
  virtual bool ChooseFolder(const std::string& caption, std::string& folder) = 0;
  // Starts the help viewer; its result is not examined.
  virtual void OpenHelp(const HelpRequest& request) = 0;

  // Lets the window handle its pending messages (paint, input).
  virtual void ProcessMessages() = 0;
  // Closes the window, which ends the program.
  virtual void Close() = 0;
};

}  // namespace updater::window
