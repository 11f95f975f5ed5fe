// The Windows main window itself, made in the test program over the update
// engine on the simulated machine, and driven through its controls, its
// menu and its message boxes as an operator would. What the window decides
// is tested against a recording view (tests/window); here: that the Win32
// controls show and report it.

#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "tests/engine/support/SimInstallation.h"
#include "tests/winapp/BoxDriver.h"
#include "winapp/ControlIds.h"
#include "winapp/Dpi.h"
#include "winapp/Win32MainWindow.h"

namespace {

using updater::DialogButton;
using updater::DialogKind;
using updater::platform::win32::ToWide;
using updater::winapp::Win32MainWindow;
using updater::winapptest::BoxAction;
using updater::winapptest::BoxDriver;
namespace ids = updater::winapp;

// Asks for the length first, so a long log is read whole. One more character holds the terminating
// null, and the second resize cuts the string to the count copied, as the reported length may be
// larger than the text.
std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Found {
  int id;
  HWND window;
};
// Writes the first child with the wanted id into Found and stops. EnumChildWindows also visits
// children of children, so one search from the main window reaches the controls inside the group
// boxes and the panel.
BOOL CALLBACK FindById(HWND child, LPARAM found) {
  auto* wanted = reinterpret_cast<Found*>(found);
  if (GetDlgCtrlID(child) != wanted->id) return TRUE;
  wanted->window = child;
  return FALSE;
}

std::vector<std::wstring> MenuCaptions(HMENU menu) {
  std::vector<std::wstring> captions;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    wchar_t caption[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), caption, 128, MF_BYPOSITION);
    captions.emplace_back(caption);
  }
  return captions;
}

class Win32WindowTest : public ::testing::Test {
 protected:
  // Registers the common control classes once, ahead of the first test, since a window cannot
  // create a control whose class is not registered.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
  }

  // The window as the program makes it: created, the default profile, and
  // shown when asked.
  void Open(bool show = true) {
    updater::window::MainWindowSetup setup;
    setup.executablePath = install_.env().folders.ExecutableFolder() + "\\Updater_Velmora.exe";
    setup.profileSettingsPath = install_.env().folders.ExecutableFolder() + "\\Updater_Velmora.ini";
    window_ = std::make_unique<Win32MainWindow>(install_.env(), setup);
    window_->Behaviour().ApplyDefaultProfile();
    if (show) window_->Show(SW_SHOWNORMAL);
    window_->ProcessMessages();
  }

  HWND Main() const { return window_->Handle(); }
  // A missing control is reported as a failure without ending the test, and null is returned, so
  // the caller's next checks also run on a null handle.
  HWND Control(int id) const {
    Found found{id, nullptr};
    EnumChildWindows(Main(), &FindById, reinterpret_cast<LPARAM>(&found));
    if (found.window == nullptr) ADD_FAILURE() << "no control " << id;
    return found.window;
  }
  int Dpi() const { return updater::winapp::WindowDpi(Main()); }
  int Scaled(int value) const { return updater::winapp::Scaled(value, Dpi()); }

  // Where the control lies in its parent's client area, and how large it is.
  RECT PlaceOf(HWND control) const {
    RECT place{};
    GetWindowRect(control, &place);
    // From the screen to the parent's client area. A RECT is two points, so both corners are
    // converted in one call.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
  }

  // The colours the parent gives the control to draw its text with.
  COLORREF TextColourOf(HWND control) const {
    // Nothing is painted: the parent gets the message that a static control sends before it draws,
    // sets the text colour in this memory context, and the colour is read back from there.
    const HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(control));
    const COLORREF colour = GetTextColor(dc);
    DeleteDC(dc);
    return colour;
  }
  LONG FontWeightOf(HWND control) const {
    // WM_GETFONT gives null for a control that uses the system font; GetObjectW then fills nothing
    // and the weight stays 0, which equals neither FW_NORMAL nor FW_BOLD.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfWeight;
  }

  void SetFolder(const std::string& folder) {
    SetWindowTextW(Control(ids::kEProgramLocation), ToWide(folder).c_str());
  }
  // Start pressed: the run happens inside the click.
  void Start() { SendMessageW(Control(ids::kOKBtn), BM_CLICK, 0, 0); }

  // Declared before window_ and so destroyed after it: the window was made over this
  // installation's environment.
  updater::test::SimInstallation install_{
      updater::test::InstallationParts{.server = false, .registeredServer = false}};
  std::unique_ptr<Win32MainWindow> window_;
};

// Compares the controls with a table of places at 96 dots per inch, each relative to its parent's
// client area, and scales the expected values by the window's own density, so the test does not
// depend on the screen it runs on.
TEST_F(Win32WindowTest, ControlsLieAtTheirDesignPlacesScaledByTheDensity) {
  Open();
  RECT client{};
  GetClientRect(Main(), &client);
  EXPECT_EQ(client.right, Scaled(476));
  EXPECT_EQ(client.bottom, Scaled(473));
  const LONG style = GetWindowLongW(Main(), GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));

  struct Expected {
    int id;
    int parent;  // 0: the window itself
    RECT place;  // at 96 dots per inch
    const wchar_t* text;
  };
  const Expected design[] = {
      {ids::kGbConnection, 0, {0, 0, 476, 123}, L" Подключение  "},
      {ids::kEProgramLocation, ids::kGbConnection, {8, 32, 438, 53}, nullptr},
      {ids::kBbProgramLocation, ids::kGbConnection, {443, 30, 467, 54}, L"..."},
      {ids::kEPassword, ids::kGbConnection, {8, 77, 153, 98}, nullptr},
      {ids::kGbLog, 0, {0, 123, 476, 425}, L" Лог работы "},
      {ids::kBevel1, 0, {0, 425, 476, 431}, nullptr},
      {ids::kPBtn, 0, {0, 431, 476, 473}, nullptr},
      {ids::kImage1, ids::kPBtn, {0, 0, 49, 42}, nullptr},
      {ids::kAProgress, ids::kPBtn, {0, 0, 41, 41}, nullptr},
      {ids::kMCaptions, ids::kPBtn, {49, 5, 329, 37}, nullptr},
      {ids::kPbProgress, ids::kPBtn, {49, 37, 329, 41}, nullptr},
      {ids::kOKBtn, ids::kPBtn, {332, 8, 400, 33}, L"&Старт"},
      {ids::kCancelBtn, ids::kPBtn, {404, 8, 472, 33}, L"Выход"},
  };
  for (const Expected& control : design) {
    SCOPED_TRACE(control.id);
    const HWND window = Control(control.id);
    EXPECT_EQ(GetParent(window), control.parent == 0 ? Main() : Control(control.parent));
    const RECT place = PlaceOf(window);
    EXPECT_EQ(place.left, Scaled(control.place.left));
    EXPECT_EQ(place.top, Scaled(control.place.top));
    // The width is scaled as one value. For the button with the dots 467 - 443 = 24 is scaled;
    // scaling both edges and subtracting could differ by a pixel through rounding.
    EXPECT_EQ(place.right - place.left, Scaled(control.place.right - control.place.left));
    EXPECT_EQ(place.bottom - place.top, Scaled(control.place.bottom - control.place.top));
    if (control.text != nullptr) EXPECT_EQ(TextOf(window), control.text);
  }
  // The labels start at their places; their text decides their size.
  for (const auto& [id, top, text] :
       {std::tuple{ids::kLProgramLocation, 17, L"Путь к обновляемой программе:"},
        std::tuple{ids::kLPassword, 61, L"Пароль:"},
        std::tuple{ids::kLabel1, 99, L"(требуется при обновлении сервера)"}}) {
    const RECT place = PlaceOf(Control(id));
    EXPECT_EQ(place.left, Scaled(8));
    EXPECT_EQ(place.top, Scaled(top));
    EXPECT_EQ(TextOf(Control(id)), text);
  }
  EXPECT_EQ(SendMessageW(Control(ids::kEPassword), EM_GETPASSWORDCHAR, 0, 0), L'*');
  // FALSE asks for the upper limit of the range. The bar counts in thousandths of the work.
  EXPECT_EQ(SendMessageW(Control(ids::kPbProgress), PBM_GETRANGE, FALSE, 0), 1000);
  EXPECT_TRUE(GetWindowLongW(Control(ids::kMLog), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL | ES_READONLY));
  // Waiting for a run: no result picture, no animation, no bar.
  for (const int id : {ids::kImage1, ids::kAProgress, ids::kPbProgress})
    EXPECT_FALSE(IsWindowVisible(Control(id)));
}

TEST_F(Win32WindowTest, TabGoesThroughTheButtonPanelTheConnectionAndTheLog) {
  Open();
  // The first button stands again at the end, so the seven pairs also check that Tab wraps round
  // from the log.
  const int order[] = {
      ids::kOKBtn,     ids::kCancelBtn, ids::kMCaptions, ids::kEProgramLocation, ids::kBbProgramLocation,
      ids::kEPassword, ids::kMLog,      ids::kOKBtn};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetNextDlgTabItem(Main(), Control(order[i]), FALSE), Control(order[i + 1])) << order[i];
  }
  // The first of them has the keyboard once the window is active: other
  // test programs' windows on the same desktop may be active before.
  SetForegroundWindow(Main());
  // SetActiveWindow acts on the calling thread's windows, so GetFocus can be checked even when
  // another program keeps the foreground.
  SetActiveWindow(Main());
  window_->ProcessMessages();
  EXPECT_EQ(GetFocus(), Control(ids::kOKBtn));
  // And it gets it back after another window had it.
  SetFocus(Control(ids::kEPassword));
  // A second top-level window of the same thread, so that activating it takes the focus from the
  // main window, and activating the main window must put it back on the password field.
  const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
  SetActiveWindow(other);
  window_->ProcessMessages();
  SetActiveWindow(Main());
  window_->ProcessMessages();
  EXPECT_EQ(GetFocus(), Control(ids::kEPassword));
  DestroyWindow(other);
}

TEST_F(Win32WindowTest, BrandedLookUntilTheFirstDisplayThenThePlainOne) {
  // Not shown: the first display changes the look, and the first half of this test reads the
  // window before that.
  Open(false);
  HMENU bar = GetMenu(Main());
  EXPECT_EQ(MenuCaptions(bar), (std::vector<std::wstring>{L"Проект", L"Сервис", L"Справка"}));
  // Only the default entry, checked and greyed.
  HMENU projects = GetSubMenu(bar, 0);
  EXPECT_EQ(MenuCaptions(projects), std::vector<std::wstring>{L"Velmora"});
  const UINT velmora = GetMenuState(projects, ids::kMmProjectFirst, MF_BYCOMMAND);
  EXPECT_TRUE(velmora & MF_CHECKED);
  EXPECT_TRUE(velmora & MF_GRAYED);
  EXPECT_EQ(MenuCaptions(GetSubMenu(bar, 1)),
            (std::vector<std::wstring>{L"Перевести базу данных в многопользовательский режим (Online)",
                                       L"Перевести базу данных в однопользовательский режим (Shutdown)",
                                       L"Запустить службу Firebird-сервера",
                                       L"Остановить службу Firebird-сервера"}));
  EXPECT_EQ(GetSubMenu(bar, 2), nullptr);
  MENUINFO menu{};
  menu.cbSize = sizeof menu;
  menu.fMask = MIM_BACKGROUND;
  ASSERT_TRUE(GetMenuInfo(bar, &menu));
  LOGBRUSH brush{};
  GetObjectW(menu.hbrBack, sizeof brush, &brush);
  EXPECT_EQ(brush.lbColor, RGB(255, 255, 255));
  EXPECT_EQ(TextOf(Main()), L"Updater ПО ЛЕНТ ГК \"Норвик\": обновление проекта Velmora");
  EXPECT_TRUE(IsWindowVisible(Control(ids::kImg)) || !IsWindowVisible(Main()));
  // IsWindowVisible is false for a control in a hidden window, whatever its own state. The style
  // bit tells the control's own state while the main window is not shown.
  EXPECT_TRUE(GetWindowLongW(Control(ids::kImg), GWL_STYLE) & WS_VISIBLE);
  for (const int label : {ids::kLProgramLocation, ids::kLPassword, ids::kLabel1}) {
    EXPECT_EQ(FontWeightOf(Control(label)), FW_BOLD);
    EXPECT_EQ(TextColourOf(Control(label)), GetSysColor(COLOR_WINDOW));
  }

  window_->Show(SW_SHOWNORMAL);
  window_->ProcessMessages();
  // Read through the handle taken before the display, so the test needs the bar to be changed in
  // place, not replaced by a new menu.
  EXPECT_EQ(MenuCaptions(bar), std::vector<std::wstring>{L"Сервис"});
  // The entries that the bar no longer holds do nothing.
  SendMessageW(Main(), WM_COMMAND, ids::kMmHelp, 0);
  ASSERT_TRUE(GetMenuInfo(bar, &menu));
  GetObjectW(menu.hbrBack, sizeof brush, &brush);
  EXPECT_EQ(brush.lbColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(TextOf(Main()), L"Updater_Velmora");
  EXPECT_FALSE(GetWindowLongW(Control(ids::kImg), GWL_STYLE) & WS_VISIBLE);
  for (const int label : {ids::kLProgramLocation, ids::kLPassword, ids::kLabel1}) {
    EXPECT_EQ(FontWeightOf(Control(label)), FW_NORMAL);
    EXPECT_EQ(TextColourOf(Control(label)), GetSysColor(COLOR_WINDOWTEXT));
  }
}

// In the Yes/No cases the dialog's answers are set apart, so that a wrong mapping shows. With Esc
// meaning No and the close box meaning Yes, a window that treated the two alike would fail one of
// the first two cases. In the second-button case the three answers are Yes, so No can come from
// the button alone.
TEST_F(Win32WindowTest, MessageBoxAnswersByTheWayItWasLeft) {
  Open();
  struct Case {
    const char* name;
    std::vector<DialogButton> buttons;
    DialogButton enter, escape, close;
    BoxAction action;
    DialogButton expected;
  };
  const Case cases[] = {
      {"Esc in a Yes/No box",
       {DialogButton::Yes, DialogButton::No},
       DialogButton::Yes,
       DialogButton::No,
       DialogButton::Yes,
       BoxAction::Escape,
       DialogButton::No},
      {"close box of a Yes/No box",
       {DialogButton::Yes, DialogButton::No},
       DialogButton::Yes,
       DialogButton::No,
       DialogButton::Yes,
       BoxAction::CloseBox,
       DialogButton::Yes},
      {"Enter on the default No",
       {DialogButton::Yes, DialogButton::No},
       DialogButton::No,
       DialogButton::Yes,
       DialogButton::Yes,
       BoxAction::Enter,
       DialogButton::No},
      {"Enter on the default Yes",
       {DialogButton::Yes, DialogButton::No},
       DialogButton::Yes,
       DialogButton::No,
       DialogButton::No,
       BoxAction::Enter,
       DialogButton::Yes},
      {"the second button",
       {DialogButton::Yes, DialogButton::No},
       DialogButton::Yes,
       DialogButton::Yes,
       DialogButton::Yes,
       BoxAction::SecondButton,
       DialogButton::No},
      {"Esc in an OK box",
       {DialogButton::Ok},
       DialogButton::Ok,
       DialogButton::Ok,
       DialogButton::Ok,
       BoxAction::Escape,
       DialogButton::Ok},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    updater::window::WindowDialog dialog;
    dialog.caption = "Warning";
    dialog.request.kind = DialogKind::Warning;
    dialog.request.text = "Первая строка\rвторая строка";
    dialog.request.buttons = each.buttons;
    dialog.request.enterAnswer = each.enter;
    dialog.request.escapeAnswer = each.escape;
    dialog.request.closeAnswer = each.close;
    // Made before Ask(), which blocks this thread until its box is answered. The driver finds the
    // box by this thread's id.
    BoxDriver driver(GetCurrentThreadId(), {each.action});
    EXPECT_EQ(window_->Ask(dialog), each.expected);
    // Ask() has returned, so no box is left to wait for and Seen() can join. The reference stays
    // valid while driver lives, to the end of this turn.
    const auto& seen = driver.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"Warning");
    // The request separates lines with a lone carriage return; the box shows a full line break.
    EXPECT_EQ(seen[0].text, L"Первая строка\r\nвторая строка");
    // The system disables the close box of a plain Yes/No message box, so this also checks that
    // the window enables it.
    EXPECT_TRUE(seen[0].closeBoxEnabled);
    EXPECT_FALSE(seen[0].leftOpen);
    const std::vector<std::wstring> captions = each.buttons.size() == 1
                                                   ? std::vector<std::wstring>{L"OK"}
                                                   : std::vector<std::wstring>{L"&Yes", L"&No"};
    EXPECT_EQ(seen[0].buttons, captions);
  }
}

TEST_F(Win32WindowTest, StartRunsTheUpdateWithTheInputsAndTheCloseBoxRefusedUntilItEnds) {
  Open();
  SetFolder(install_.ProgramFolder());
  // The flags start at the values that fail, so a callback that never ran cannot pass.
  bool startEnabledDuringRun = true;
  bool serviceEntryGreyedDuringRun = false;
  bool openAfterCloseBox = false;
  // At the confirmation question the run is under way.
  BoxDriver driver(GetCurrentThreadId(), {BoxAction::FirstButton}, [&] {
    startEnabledDuringRun = IsWindowEnabled(Control(ids::kOKBtn)) != FALSE;
    serviceEntryGreyedDuringRun = (GetMenuState(GetMenu(Main()), ids::kMmOperationsOnline, MF_BYCOMMAND) &
                                   MF_GRAYED) != 0;
    // The window's thread handles this inside the message loop of the open box, and the call
    // returns when it has, so the next line sees whether the window survived.
    SendMessageW(Main(), WM_CLOSE, 0, 0);
    openAfterCloseBox = IsWindow(Main()) != FALSE;
  });
  Start();
  // Seen() joins the driver's thread, so the flags written by the callback are final when they are
  // checked below.
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(driver.Seen()[0].caption, L"Information");
  EXPECT_FALSE(startEnabledDuringRun);
  EXPECT_TRUE(serviceEntryGreyedDuringRun);
  EXPECT_TRUE(openAfterCloseBox);

  EXPECT_EQ(TextOf(Control(ids::kMCaptions)),
            L"Обновление прошло успешно.\r\nЗавершите работу с программой.");
  EXPECT_EQ(TextColourOf(Control(ids::kMCaptions)), RGB(0, 128, 0));
  EXPECT_TRUE(IsWindowVisible(Control(ids::kImage1)));
  EXPECT_FALSE(IsWindowVisible(Control(ids::kAProgress)));
  EXPECT_FALSE(IsWindowVisible(Control(ids::kPbProgress)));
  for (const int id : {ids::kOKBtn, ids::kCancelBtn, ids::kEProgramLocation, ids::kEPassword}) {
    EXPECT_TRUE(IsWindowEnabled(Control(id))) << id;
  }
  EXPECT_EQ(updater::test::SimInstallation::Contents(install_.ClientFile("Velmora.exe")),
            updater::test::SimInstallation::kNewClient);
  EXPECT_NE(TextOf(Control(ids::kMLog)).find(L"Обновление прошло успешно. Завершите работу с программой."),
            std::wstring::npos);
  // The run's lines are wider than the pane; each new one is shown from
  // its start.
  EXPECT_EQ(GetScrollPos(Control(ids::kMLog), SB_HORZ), 0);

  // After the run the close box closes the window.
  SendMessageW(Main(), WM_CLOSE, 0, 0);
  // The Win32MainWindow object outlives its window, and Handle() is null once the window is gone.
  EXPECT_EQ(Main(), nullptr);
}

TEST_F(Win32WindowTest, EscAtTheConfirmationAbortsTheRunWithoutAnErrorBox) {
  Open();
  SetFolder(install_.ProgramFolder());
  // A second box would be the hook's error box: none may come.
  BoxDriver driver(GetCurrentThreadId(), {BoxAction::Escape, BoxAction::Enter});
  Start();
  // The second action stays unused: Seen() sets callReturned_, and the driver stops waiting. An
  // error box would have been answered by it and would make the count 2.
  ASSERT_EQ(driver.Seen().size(), 1u);
  EXPECT_EQ(TextOf(Control(ids::kMCaptions)), L"Обновление прервано!");
  EXPECT_EQ(TextColourOf(Control(ids::kMCaptions)), RGB(128, 0, 0));
  EXPECT_TRUE(IsWindowVisible(Control(ids::kImage1)));
  EXPECT_EQ(updater::test::SimInstallation::Contents(install_.ClientFile("Velmora.exe")),
            updater::test::SimInstallation::kOldClient);
}

}  // namespace
