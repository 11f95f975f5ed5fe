/*
 * Builds the main window with its menus and controls, carries out the view calls of
 * MainWindowBehaviour and passes the user's actions back to it. Messages enter through WindowProc
 * or AreaProc, which find the object in the window's user data; both share OnChildMessage, from
 * where clicks go to OnCommand and on to the behaviour inside Guarded. Construction order counts:
 * fonts need the controls, the layout needs the fonts, and the behaviour comes last. dpi_ and
 * plainLook_ are shared by the font, layout and painting code, so a change of either has to be
 * followed by new fonts, a new layout and a repaint.
 */
#include "winapp/Win32MainWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <iterator>

#include "core/Errors.h"
#include "platform/win32/WideText.h"
#include "winapp/Bitmaps.h"
#include "winapp/ControlIds.h"
#include "winapp/Dpi.h"
#include "winapp/FolderDialog.h"
#include "winapp/MessageBoxes.h"
#include "winapp/SearchAnimation.h"
#include "winapp/WindowLayout.h"

namespace updater::winapp {
namespace {

using platform::win32::FromWide;
using platform::win32::ToWide;

constexpr wchar_t kWindowClass[] = L"VelmoraUpdaterWindow";
// The class of the containers kPBtn, kGbConnection and kGbLog. They are windows of their own, so
// the controls in them send their notifications to AreaProc and not to WindowProc.
constexpr wchar_t kAreaClass[] = L"VelmoraUpdaterArea";
constexpr int kAppIconId = 1;

constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kGreen = RGB(0, 128, 0);

struct OperationEntry {
  MenuId id;
  const wchar_t* caption;
};
// CreateMenus builds the service menu from this table and SetEngineCommandsEnabled greys the same
// rows. A new row also needs its case in OnCommand, or choosing it does nothing.
constexpr OperationEntry kOperationEntries[] = {
    {kMmOperationsOnline, L"Перевести базу данных в многопользовательский режим (Online)"},
    {kMmOperationsShutdown, L"Перевести базу данных в однопользовательский режим (Shutdown)"},
    {kMmOperationsStartService, L"Запустить службу Firebird-сервера"},
    {kMmOperationsStopService, L"Остановить службу Firebird-сервера"},
};
constexpr wchar_t kProjectMenuCaption[] = L"Проект";
constexpr wchar_t kOperationsMenuCaption[] = L"Сервис";
constexpr wchar_t kHelpMenuCaption[] = L"Справка";

// The texts that may lie on the logo. They are bold and drawn without a background of their own
// until the plain look is applied.
bool IsLabel(int id) { return id == kLProgramLocation || id == kLPassword || id == kLabel1; }

std::wstring WindowText(HWND window) {
  // One character more than the text, for the terminator that GetWindowTextW writes. It returns
  // the count without it, so a text of 3 gets a buffer of 4 and is cut back to 3, and an empty
  // text ends up empty.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Texts break their lines with a lone CR; an edit control breaks at CR LF.
std::wstring EditLines(const std::string& text) {
  std::wstring lines;
  const std::wstring wide = ToWide(text);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    lines += wide[i];
    // "a\rb" becomes "a\r\nb", a CR that already has its LF is left alone, and a CR at the very
    // end gets one too.
    if (wide[i] == L'\r' && (i + 1 == wide.size() || wide[i + 1] != L'\n')) lines += L'\n';
  }
  return lines;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterClasses(WNDPROC windowProc, WNDPROC areaProc) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // Classes are registered once per process, so a further window finds them here and goes on.
  if (GetClassInfoExW(Instance(), kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpszClassName = kWindowClass;
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(kAppIconId));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(Instance(), MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.lpfnWndProc = windowProc;
  // The areas differ from the window in name, procedure and icons only. Neither class has a
  // background brush, which is why both procedures must fill the background themselves at
  // WM_ERASEBKGND.
  WNDCLASSEXW areaClass = windowClass;
  areaClass.lpszClassName = kAreaClass;
  areaClass.lpfnWndProc = areaProc;
  areaClass.hIcon = nullptr;
  areaClass.hIconSm = nullptr;
  if (!RegisterClassExW(&windowClass) || !RegisterClassExW(&areaClass)) {
    throw GeneralError("Не удалось зарегистрировать класс окна.");
  }
}

// The menu entry's state as GetMenuState reports it; MF_GRAYED and the
// like, or -1 when the menu (with its submenus) has no such entry.
bool MenuEntryActive(HMENU menu, int id) {
  // A search by command goes into the submenus too, so the bar's handle reaches a project entry
  // only while the project menu hangs on the bar. A missing entry counts as inactive, just as a
  // greyed one does.
  const UINT state = GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND);
  return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
}

}  // namespace

Win32MainWindow::Win32MainWindow(platform::Env& env, const window::MainWindowSetup& setup,
                                 std::function<void()> onDestroyed)
    : onDestroyed_(std::move(onDestroyed)) {
  // The destructor does not run for an object whose constructor throws, so the catch block
  // releases the window, the loose menu and the library by hand before passing the exception on.
  try {
    RegisterClasses(&WindowProc, &AreaProc);
    // Loaded for its resources only, so none of its code runs. It may be null, which
    // OpenSearchAnimation accepts, and it is freed only after the window with the animation
    // control is gone.
    shell32_ = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // A fixed single border with the system menu only: no minimise, no
    // maximise, no sizing.
    if (CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Updater",
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth,
                        kClientHeight, nullptr, nullptr, Instance(), this) == nullptr) {
      throw GeneralError("Не удалось создать главное окно.");
    }
    // window_ is already filled here: WindowProc stored it at WM_NCCREATE, while CreateWindowExW
    // was still running. The density has to be known before the fonts and the layout are scaled by
    // it.
    dpi_ = WindowDpi(window_);
    CreateMenus();
    CreateControls();
    MakeFonts();
    Layout();
    // The behaviour gets this object as its view, so controls and menus must exist by now.
    // Messages that arrived earlier met a null behaviour_ and started nothing.
    behaviour_ = std::make_unique<window::MainWindowBehaviour>(env, setup, *this);
  } catch (...) {
    if (window_ != nullptr) DestroyWindow(window_);
    if (projectMenu_ != nullptr && !projectMenuOnBar_) DestroyMenu(projectMenu_);
    if (shell32_ != nullptr) FreeLibrary(shell32_);
    throw;
  }
}

Win32MainWindow::~Win32MainWindow() {
  // Goes first, so the messages sent while the window is being destroyed find no behaviour to
  // call. WM_DESTROY still reaches onDestroyed_.
  behaviour_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
  // Taken off the bar, the project menu is no longer destroyed with it.
  if (projectMenu_ != nullptr && !projectMenuOnBar_) DestroyMenu(projectMenu_);
  if (shell32_ != nullptr) FreeLibrary(shell32_);
}

void Win32MainWindow::CreateMenus() {
  menuBar_ = CreateMenu();
  projectMenu_ = CreatePopupMenu();
  HMENU operations = CreatePopupMenu();
  if (menuBar_ == nullptr || projectMenu_ == nullptr || operations == nullptr) {
    throw GeneralError("Не удалось создать меню окна.");
  }
  for (const window::ProfileEntry& entry : window::ProjectProfiles(std::string())) {
    projectEntries_.push_back(ProjectEntry{ToWide(entry.menuCaption)});
    // The index is also the entry's identity: entry 2 has the id 1002, and OnCommand subtracts
    // kMmProjectFirst to get 2 back. The ids must stay below kMmOperationsOnline, 1100, because
    // OnCommand tests the project range first.
    const auto index = projectEntries_.size() - 1;
    AppendMenuW(projectMenu_, MF_STRING, static_cast<UINT_PTR>(kMmProjectFirst + index),
                projectEntries_.back().caption.c_str());
    // The entry was appended as plain text; this gives it the radio mark, its state and, if it is
    // hidden, takes it out again.
    ApplyProjectEntry(index);
  }
  for (const OperationEntry& entry : kOperationEntries) {
    AppendMenuW(operations, MF_STRING, static_cast<UINT_PTR>(entry.id), entry.caption);
  }
  AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(projectMenu_), kProjectMenuCaption);
  AppendMenuW(menuBar_, MF_POPUP, reinterpret_cast<UINT_PTR>(operations), kOperationsMenuCaption);
  // An entry of the bar itself, without a submenu.
  AppendMenuW(menuBar_, MF_STRING, kMmHelp, kHelpMenuCaption);
  SetMenu(window_, menuBar_);
  // MenuBrush: the solid white background of the bar and its submenus.
  SetMenuBackground(RGB(255, 255, 255));
}

void Win32MainWindow::SetMenuBackground(COLORREF colour) {
  Brush brush(CreateSolidBrush(colour));
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_BACKGROUND;
  GetMenuInfo(menuBar_, &info);
  info.hbrBack = brush.get();
  // The background is passed on to the submenus attached at this moment, so the bar has to be
  // complete before this runs.
  info.fMask = MIM_BACKGROUND | MIM_APPLYTOSUBMENUS;
  SetMenuInfo(menuBar_, &info);
  DrawMenuBar(window_);
  // The brush the menus used until now is released only now.
  menuBrush_ = std::move(brush);
}

void Win32MainWindow::CreateControls() {
  // What a control is made of. Where it stands and which parent it has come from DesignPlaces,
  // joined to this by id.
  struct Kind {
    ControlId id;
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
  };
  constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
  constexpr DWORD kButton = WS_TABSTOP | BS_PUSHBUTTON;
  constexpr DWORD kArea = WS_CLIPCHILDREN;
  const Kind kinds[] = {
      {kPBtn, kAreaClass, L"", kArea, WS_EX_CONTROLPARENT},
      {kOKBtn, WC_BUTTONW, L"&Старт", kButton, 0},
      {kCancelBtn, WC_BUTTONW, L"Выход", kButton, 0},
      {kMCaptions, WC_EDITW, L"", WS_TABSTOP | ES_MULTILINE | ES_READONLY, 0},
      {kPbProgress, PROGRESS_CLASSW, L"", 0, 0},
      {kAProgress, ANIMATE_CLASSW, L"", ACS_TRANSPARENT | ACS_CENTER, 0},
      {kImage1, WC_STATICW, L"", SS_OWNERDRAW, 0},
      {kGbConnection, kAreaClass, L" Подключение  ", kArea, WS_EX_CONTROLPARENT},
      {kLProgramLocation, WC_STATICW, L"Путь к обновляемой программе:", SS_LEFT | SS_NOPREFIX, 0},
      {kEProgramLocation, WC_EDITW, L"", kEdit, WS_EX_CLIENTEDGE},
      {kBbProgramLocation, WC_BUTTONW, L"...", kButton, 0},
      {kLPassword, WC_STATICW, L"Пароль:", SS_LEFT | SS_NOPREFIX, 0},
      {kEPassword, WC_EDITW, L"", kEdit | ES_PASSWORD, WS_EX_CLIENTEDGE},
      {kLabel1, WC_STATICW, L"(требуется при обновлении сервера)", SS_LEFT | SS_NOPREFIX, 0},
      // Under the labels and boxes, which it does not paint over.
      {kImg, WC_STATICW, L"", SS_OWNERDRAW | WS_CLIPSIBLINGS, 0},
      {kGbLog, kAreaClass, L" Лог работы ", kArea, WS_EX_CONTROLPARENT},
      {kMLog, WC_EDITW, L"",
       WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL,
       WS_EX_CLIENTEDGE},
      {kBevel1, WC_STATICW, L"", SS_ETCHEDHORZ, 0},
  };
  // The rows must fill the id range without a gap, 100 to 117 being 18 controls, because controls_
  // is indexed by the id's distance from kGbConnection.
  static_assert(std::size(kinds) == kCancelBtn - kGbConnection + 1);
  controls_.assign(std::size(kinds), nullptr);
  // An area has to come before the controls inside it: Control gives null for a parent not yet
  // created, and a child window cannot be made without one. The order of creation is also the tab
  // order among the controls of one parent.
  for (const DesignPlace& place : DesignPlaces()) {
    // Every id in DesignPlaces needs a row in kinds, as the row found is used directly.
    const Kind* kind = std::find_if(std::begin(kinds), std::end(kinds),
                                    [&](const Kind& each) { return each.id == place.id; });
    const HWND parent = place.parent == 0 ? window_ : Control(place.parent);
    // The result picture, the animation and the bar wait for the run.
    const bool hidden = place.id == kImage1 || place.id == kAProgress || place.id == kPbProgress;
    // The sizes here are still the unscaled design values, which Layout replaces. For a child
    // window the menu argument carries the control's id, and the last argument lets BoundView tie
    // an area to this object.
    const HWND control = CreateWindowExW(
        kind->exStyle, kind->className, kind->text, WS_CHILD | (hidden ? 0 : WS_VISIBLE) | kind->style, 0,
        0, place.width, place.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)),
        Instance(), this);
    if (control == nullptr) throw GeneralError("Не удалось создать элементы главного окна.");
    controls_[place.id - kGbConnection] = control;
  }
  SendMessageW(Control(kEPassword), EM_SETPASSWORDCHAR, L'*', 0);
  // The log keeps every line of the program run.
  SendMessageW(Control(kMLog), EM_SETLIMITTEXT, 0, 0);
  SendMessageW(Control(kPbProgress), PBM_SETRANGE32, 0, 1000);
  OpenSearchAnimation(Control(kAProgress), shell32_);
  // Owned by the main window, so it is destroyed together with it. The window works without
  // tooltips: AddTooltip does nothing when this could not be created.
  tooltips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                              WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, Instance(), nullptr);
  AddTooltip(Control(kOKBtn), L"Запустить обновление");
  AddTooltip(Control(kCancelBtn), L"Выход из программы");
}

void Win32MainWindow::AddTooltip(HWND control, const wchar_t* text) {
  if (tooltips_ == nullptr) return;
  TOOLINFOW tool{};
  // The size every common controls version takes.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The tool is the control itself, named by its handle in uId. With TTF_SUBCLASS the tooltip
  // watches the control's mouse messages on its own, so the message loops need not relay any.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = const_cast<wchar_t*>(text);
  SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32MainWindow::MakeFonts() {
  const auto make = [this](const wchar_t* face, int weight, BYTE charset) {
    // A negative height asks for the height of the characters without the internal leading. The 11
    // pixels of the design become 17 at 144 dots per inch, since 16.5 is rounded up.
    return Font(CreateFontW(-Scaled(11, dpi_), 0, 0, 0, weight, FALSE, FALSE, FALSE, charset,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, face));
  };
  windowFont_ = make(L"MS Sans Serif", FW_NORMAL, DEFAULT_CHARSET);
  boldFont_ = make(L"MS Sans Serif", FW_BOLD, DEFAULT_CHARSET);
  captionFont_ = make(L"Tahoma", FW_BOLD, RUSSIAN_CHARSET);
  // Assigning the new fonts deleted the old ones, so each control must be handed its new handle
  // here. Nothing is redrawn yet; callers lay out and repaint afterwards.
  for (const DesignPlace& place : DesignPlaces()) {
    HFONT font = windowFont_.get();
    if (place.id == kMCaptions) font = captionFont_.get();
    if (IsLabel(place.id) && !plainLook_) font = boldFont_.get();
    SendMessageW(Control(place.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
}

// Places the controls, then sizes the window around them. MakeFonts must have run for the current
// density and look, because auto-sized labels are measured with the font they hold.
void Win32MainWindow::Layout() {
  for (const DesignPlace& place : DesignPlaces()) {
    const HWND control = Control(place.id);
    int width = Scaled(place.width, dpi_);
    int height = Scaled(place.height, dpi_);
    // A design width of 0 marks the labels that take their size from the text.
    if (place.width == 0) {
      // An auto-sized label: as large as its text in its font.
      const std::wstring text = WindowText(control);
      const HDC dc = GetDC(control);
      const HGDIOBJ old = SelectObject(dc,
                                       reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
      SIZE size{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      width = size.cx;
      height = size.cy;
    }
    SetWindowPos(control, nullptr, Scaled(place.left, dpi_), Scaled(place.top, dpi_), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The client area of the design, centred on the desktop; the frame and
  // the menu bar take what they need around it.
  RECT window{};
  RECT client{};
  GetWindowRect(window_, &window);
  GetClientRect(window_, &client);
  // The frame is what the window has beyond its client area, whose left and top are 0. A window
  // 616 wide with a client area of 600 has 16 of frame, and these are added to the scaled design
  // width.
  const int width = (window.right - window.left) - client.right + Scaled(kClientWidth, dpi_);
  const int height = (window.bottom - window.top) - client.bottom + Scaled(kClientHeight, dpi_);
  RECT desktop{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  SetWindowPos(window_, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
               desktop.top + (desktop.bottom - desktop.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // A menu bar that wraps onto another line takes from the client area.
  GetClientRect(window_, &client);
  // Measured only after the resize, since the new width decides whether the bar wraps. A client
  // area 20 pixels short makes the window 20 higher, and one that is too high gives a negative
  // value and shrinks it.
  const int missing = Scaled(kClientHeight, dpi_) - client.bottom;
  if (missing != 0) {
    SetWindowPos(window_, nullptr, 0, 0, width, height + missing,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
}

// Works from the loaded originals each time, so repeated density changes do not add up their
// scaling losses. A picture not loaded yet gives an empty bitmap, which DrawPicture leaves
// undrawn.
void Win32MainWindow::ScalePictures() {
  scaledLogotype_ = logotype_ ? ScaledBitmap(logotype_.get(), dpi_) : Bitmap();
  scaledSuccess_ = successBitmap_ ? ScaledBitmap(successBitmap_.get(), dpi_) : Bitmap();
  scaledErrors_ = errorBitmap_ ? ScaledBitmap(errorBitmap_.get(), dpi_) : Bitmap();
  // Rebuilt with the logo, because the labels paint their background with it and would no longer
  // match the picture beneath them at another size.
  logotypeBrush_.Reset(scaledLogotype_ ? CreatePatternBrush(scaledLogotype_.get()) : nullptr);
}

HWND Win32MainWindow::Control(int id) const {
  // An id below kGbConnection turns into a huge unsigned index, so the one comparison rejects ids
  // on both sides of the range. 99 gives -1, which wraps, and the result is null.
  const auto index = static_cast<std::size_t>(id - kGbConnection);
  return index < controls_.size() ? controls_[index] : nullptr;
}

// Draws the control and its children before returning, so a change is seen even when the thread
// goes on working without fetching messages.
void Win32MainWindow::Repaint(HWND control) {
  RedrawWindow(control, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void Win32MainWindow::Show(int showCommand) {
  // Showing the window sends WM_SHOWWINDOW, so the behaviour's FormShow runs inside this call,
  // before the focus is set below.
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  // The first control of the tab order has the focus, as in a form; the
  // window gives it back whenever it is activated.
  focusedControl_ = GetNextDlgTabItem(window_, nullptr, FALSE);
  if (focusedControl_ != nullptr) SetFocus(focusedControl_);
}

// True means the message has been dealt with, and the caller must not dispatch it again. This is
// where Tab, Enter, Esc and the access keys get their dialog meaning. Once the window is destroyed
// window_ is null and messages pass by.
bool Win32MainWindow::HandleDialogKey(MSG& message) {
  return window_ != nullptr && IsDialogMessageW(window_, &message);
}

// Runs one call into the behaviour and gives it back any standard exception to report, so the
// message ends normally. While there is no behaviour, during construction and destruction, the
// action is dropped. An exception from AEException itself goes on to the catch in WindowProc or
// AreaProc.
template <typename Handler>
void Win32MainWindow::Guarded(Handler&& handler) {
  if (!behaviour_) return;
  try {
    handler();
  } catch (const std::exception& error) {
    behaviour_->AEException(error);
  }
}

namespace {

// The view that created the window, bound to it at its first message.
template <typename View>
View* BoundView(HWND window, UINT message, LPARAM lParam) {
  // The creation parameters hold the last argument of CreateWindowExW. A top-level window gets a
  // few messages even before this one; they find no pointer, and the procedures leave them to
  // DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* view = static_cast<View*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
    return view;
  }
  return reinterpret_cast<View*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

LRESULT CALLBACK Win32MainWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = BoundView<Win32MainWindow>(window, message, lParam);
  // Set before the message is handled, because OnWindowMessage passes window_ and not its argument
  // to the system.
  if (self != nullptr && message == WM_NCCREATE) self->window_ = window;
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  try {
    return self->OnWindowMessage(message, wParam, lParam);
  } catch (const std::exception& error) {
    // Nothing may unwind through the system's frames; the hook itself
    // failed, so the message goes to the standard error box.
    MessageBoxW(window, ToWide(MessageOf(error)).c_str(), L"Updater_Velmora", MB_OK | MB_ICONERROR);
    return 0;
  }
}

LRESULT CALLBACK Win32MainWindow::AreaProc(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
  // The object found is the main window, shared by the areas, so the handle has to be passed along
  // to tell which area is meant.
  auto* self = BoundView<Win32MainWindow>(area, message, lParam);
  if (self == nullptr) return DefWindowProcW(area, message, wParam, lParam);
  try {
    return self->OnAreaMessage(area, message, wParam, lParam);
  } catch (const std::exception& error) {
    MessageBoxW(area, ToWide(MessageOf(error)).c_str(), L"Updater_Velmora", MB_OK | MB_ICONERROR);
    return 0;
  }
}

// Controls notify their direct parent, which is either the window or an area, so both procedures
// try this first. True means the message is handled and result holds the value to return; on
// false, result is untouched.
bool Win32MainWindow::OnChildMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result) {
  switch (message) {
    case WM_COMMAND:
      // Clicks of buttons and menu entries (BN_CLICKED is 0, as a menu's);
      // the edit boxes' notifications start nothing.
      if (HIWORD(wParam) == BN_CLICKED) OnCommand(LOWORD(wParam));
      result = 0;
      return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      result = OnControlColour(parent, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
      return true;
    case WM_DRAWITEM:
      DrawPicture(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      result = TRUE;
      return true;
    default: return false;
  }
}

LRESULT Win32MainWindow::OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnChildMessage(window_, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(window_, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               GetSysColorBrush(plainLook_ ? COLOR_BTNFACE : COLOR_WINDOW));
      // Nonzero tells the system that the background is done.
      return 1;
    }
    case WM_SHOWWINDOW:
      // A nonzero wParam means the window is being shown; hiding it must not run FormShow.
      if (wParam) Guarded([this] { behaviour_->FormShow(); });
      break;
    case WM_ACTIVATE:
      // As a dialog does: the control that had the keyboard gets it back
      // when the window is active again (after a message box, say).
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        // Only a control of this window is remembered, so the focus is never handed to a window
        // outside it.
        if (focus != nullptr && IsChild(window_, focus)) focusedControl_ = focus;
      } else {
        if (focusedControl_ == nullptr || !IsWindowEnabled(focusedControl_) ||
            !IsWindowVisible(focusedControl_)) {
          focusedControl_ = GetNextDlgTabItem(window_, nullptr, FALSE);
        }
        if (focusedControl_ != nullptr) SetFocus(focusedControl_);
        // The default handling would move the focus to the window itself and undo the line above.
        return 0;
      }
      break;
    case WM_CLOSE:
      // Not while a run or a mode command is under way.
      if (behaviour_ && behaviour_->CanClose()) Close();
      // The default handling would destroy the window, so the message ends here even when closing
      // was refused.
      return 0;
    case WM_DPICHANGED: {
      // Taken over first, as the three steps below scale by it. The fonts come before the layout,
      // which measures the labels with them.
      dpi_ = HIWORD(wParam);
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      MakeFonts();
      ScalePictures();
      Layout();
      Repaint(window_);
      return 0;
    }
    case WM_DESTROY:
      // In the program this callback posts the quit message that ends the message loop.
      if (onDestroyed_) onDestroyed_();
      break;
    case WM_NCDESTROY: {
      // Kept aside because window_ is cleared before the last default handling. The null tells
      // Close, the destructor and HandleDialogKey that there is no window left, and the cleared
      // user data keeps later messages away from this object.
      const HWND window = window_;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      window_ = nullptr;
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT Win32MainWindow::OnAreaMessage(HWND area, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnChildMessage(area, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(area, &client);
      // PaintArea, OnControlColour and DrawPicture choose the same colour for an area. All must
      // change together, or captions, controls and pictures would stand out as patches.
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               GetSysColorBrush(plainLook_ ? COLOR_BTNFACE : COLOR_CAPTIONTEXT));
      return 1;
    }
    case WM_PAINT: PaintArea(area); return 0;
    case WM_ENABLE:
      // A group's caption greys with it.
      InvalidateRect(area, nullptr, TRUE);
      break;
    default: break;
  }
  return DefWindowProcW(area, message, wParam, lParam);
}

void Win32MainWindow::PaintArea(HWND area) {
  PAINTSTRUCT paint{};
  // Paired with EndPaint even when there is no caption to draw: without the pair the area would
  // stay invalid and WM_PAINT would keep coming.
  const HDC dc = BeginPaint(area, &paint);
  const std::wstring caption = WindowText(area);
  if (!caption.empty()) {
    // A group box: an etched frame from the middle of the caption's line,
    // the caption over it at the left.
    const HGDIOBJ old = SelectObject(dc, boldFont_.get());
    SIZE text{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
    RECT frame{};
    GetClientRect(area, &frame);
    // With a caption 13 pixels high the frame starts at 13 / 2 - 1 = 5, so its top line runs
    // through the middle of the text.
    frame.top = text.cy / 2 - 1;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    RECT label{Scaled(8, dpi_), 0, Scaled(8, dpi_) + text.cx, text.cy};
    // Drawn after the frame and with a filled background, the caption blanks out the piece of line
    // behind it.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, GetSysColor(plainLook_ ? COLOR_BTNFACE : COLOR_CAPTIONTEXT));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(area) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &label, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
  }
  EndPaint(area, &paint);
}

// Sets the text colours on dc and returns the brush for the control's background. The caller does
// not own that brush: it belongs to the system or to logotypeBrush_.
LRESULT Win32MainWindow::OnControlColour(HWND parent, HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  const int areaColour = plainLook_ ? COLOR_BTNFACE
                                    : (parent == window_ ? COLOR_WINDOW : COLOR_CAPTIONTEXT);
  if (IsLabel(id)) {
    SetTextColor(dc, GetSysColor(plainLook_ ? COLOR_WINDOWTEXT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const HWND logo = Control(kImg);
    if (IsWindowVisible(logo) && logotypeBrush_) {
      // The label's background is the part of the logo it lies on.
      RECT logoRect{};
      RECT labelRect{};
      GetWindowRect(logo, &logoRect);
      GetWindowRect(control, &labelRect);
      // Shifts the pattern so that it starts at the logo's corner. With the logo at 100 and the
      // label at 130 the origin is -30, and the label's left edge shows the logo's column 30.
      SetBrushOrgEx(dc, logoRect.left - labelRect.left, logoRect.top - labelRect.top, nullptr);
      return reinterpret_cast<LRESULT>(logotypeBrush_.get());
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(areaColour));
  }
  switch (id) {
    case kMLog:
      // Read-only, it asks as a static control would; it keeps a memo's colours.
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    case kMCaptions: {
      const int background = plainLook_ ? COLOR_BTNFACE : COLOR_WINDOW;
      // The tone comes from the last ShowCaption, which stores it before repainting.
      SetTextColor(dc, tone_ == window::CaptionTone::Green ? kGreen : kMaroon);
      SetBkColor(dc, GetSysColor(background));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
    }
    case kEProgramLocation:
    case kEPassword:
      // Disabled edit boxes look as the system draws them.
      return DefWindowProcW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                            reinterpret_cast<LPARAM>(control));
    default:
      SetBkColor(dc, GetSysColor(areaColour));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(areaColour));
  }
}

void Win32MainWindow::DrawPicture(const DRAWITEMSTRUCT& item) {
  const RECT& area = item.rcItem;
  // Filled first, so that a picture not loaded leaves a plain background and the transparent parts
  // show the area's colour.
  FillRect(item.hDC, &area, GetSysColorBrush(plainLook_ ? COLOR_BTNFACE : COLOR_CAPTIONTEXT));
  const bool logo = item.CtlID == static_cast<UINT>(kImg);
  const HBITMAP bitmap = logo ? scaledLogotype_.get()
                              : (resultPicture_ == window::Picture::Success ? scaledSuccess_.get()
                                                                            : scaledErrors_.get());
  if (bitmap == nullptr) return;
  const SIZE size = BitmapSize(bitmap);
  const HDC source = CreateCompatibleDC(item.hDC);
  const HGDIOBJ old = SelectObject(source, bitmap);
  if (logo) {
    // At the top left; the banner is wider than the area and is cut.
    BitBlt(item.hDC, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
  } else {
    // Centred and transparent: the bottom-left pixel's colour is left out.
    const COLORREF transparent = GetPixel(source, 0, size.cy - 1);
    // Each offset is half the space left over: a picture 32 wide in an area of 100 starts at 34.
    // One larger than the area gets a negative offset and is cut on both sides.
    TransparentBlt(item.hDC, (area.right - area.left - size.cx) / 2, (area.bottom - area.top - size.cy) / 2,
                   size.cx, size.cy, source, 0, 0, size.cx, size.cy, transparent);
  }
  // A bitmap can be selected into only one device context at a time, and this one is used again at
  // the next drawing.
  SelectObject(source, old);
  DeleteDC(source);
}

void Win32MainWindow::OnCommand(int id) {
  if (!behaviour_) return;
  window::MainWindowBehaviour& behaviour = *behaviour_;
  switch (id) {
    case IDOK: {
      // Enter, as the dialog manager reports it: a focused button is pressed.
      const HWND focus = GetFocus();
      wchar_t className[16] = {};
      GetClassNameW(focus, className, 16);
      // With the focus in an edit box Enter does nothing.
      if (focus != nullptr && lstrcmpiW(className, WC_BUTTONW) == 0) SendMessageW(focus, BM_CLICK, 0, 0);
      return;
    }
    case kOKBtn: Guarded([&] { behaviour.OKBtnClick(); }); return;
    case kCancelBtn: Guarded([&] { behaviour.CancelBtnClick(); }); return;
    case kBbProgramLocation: Guarded([&] { behaviour.bbProgramLocationClick(); }); return;
    // Esc arrives as IDCANCEL, which is far below kMmProjectFirst, and so ends at the check below
    // without closing the window.
    default: break;
  }
  // Only an entry the menu bar holds, enabled, acts: a message that names
  // a hidden, removed or greyed one is not the operator's choice.
  if (id < kMmProjectFirst || !MenuEntryActive(menuBar_, id)) return;
  if (id < kMmProjectFirst + static_cast<int>(projectEntries_.size())) {
    Guarded([&] { behaviour.ProjectEntryClick(static_cast<std::size_t>(id - kMmProjectFirst)); });
    return;
  }
  switch (id) {
    case kMmOperationsOnline: Guarded([&] { behaviour.mmOperations_OnlineClick(); }); return;
    case kMmOperationsShutdown: Guarded([&] { behaviour.mmOperations_ShutdownClick(); }); return;
    case kMmOperationsStartService: Guarded([&] { behaviour.mmOperations_StartServiceClick(); }); return;
    case kMmOperationsStopService: Guarded([&] { behaviour.mmOperations_StopServiceClick(); }); return;
    case kMmHelp: Guarded([&] { behaviour.mmHelpClick(); }); return;
    default: return;
  }
}

// MainView.

void Win32MainWindow::AddLine(const std::string& text) {
  const HWND log = Control(kMLog);
  const int length = GetWindowTextLengthW(log);
  // An empty selection at the end makes the replacement below append.
  SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
  // The break goes before the new line, not after it, so the log never ends in an empty line
  // through this call.
  const std::wstring line = (length > 0 ? L"\r\n" : L"") + ToWide(text);
  SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
  // The new line in view from its start: the caret at its end would leave
  // the pane scrolled to the right, cutting off the start of every line.
  const LRESULT lastLine = SendMessageW(log, EM_GETLINECOUNT, 0, 0) - 1;
  const LRESULT lineStart = SendMessageW(log, EM_LINEINDEX, static_cast<WPARAM>(lastLine), 0);
  SendMessageW(log, EM_SETSEL, static_cast<WPARAM>(lineStart), static_cast<LPARAM>(lineStart));
  SendMessageW(log, EM_SCROLLCARET, 0, 0);
}

void Win32MainWindow::SetTitle(const std::string& text) { SetWindowTextW(window_, ToWide(text).c_str()); }

std::string Win32MainWindow::ProgramFolderText() {
  return FromWide(WindowText(Control(kEProgramLocation)));
}

void Win32MainWindow::SetProgramFolderText(const std::string& text) {
  SetWindowTextW(Control(kEProgramLocation), ToWide(text).c_str());
}

std::string Win32MainWindow::PasswordText() {
  std::wstring wide = WindowText(Control(kEPassword));
  std::string password = FromWide(wide);
  // The wide copy goes; the caller holds the one it asked for.
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
  return password;
}

void Win32MainWindow::SetPasswordText(const std::string& text) {
  std::wstring wide = ToWide(text);
  SetWindowTextW(Control(kEPassword), wide.c_str());
  // The control has taken the text by now. A plain memset on a buffer about to be freed could be
  // dropped by the optimiser, which SecureZeroMemory rules out.
  SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));
}

void Win32MainWindow::ShowCaption(const std::string& text, window::CaptionTone tone) {
  const HWND caption = Control(kMCaptions);
  // Must be stored before the repaint, which asks OnControlColour for the colour.
  tone_ = tone;
  ShowWindow(caption, SW_SHOWNA);
  SetWindowTextW(caption, EditLines(text).c_str());
  Repaint(caption);
}

bool Win32MainWindow::LoadPicture(window::Picture picture, const std::string& bmpBytes) {
  Bitmap bitmap = BitmapFromBmpBytes(bmpBytes);
  // Bytes that are no usable picture leave the former one in place.
  if (!bitmap) return false;
  switch (picture) {
    case window::Picture::Logotype: logotype_ = std::move(bitmap); break;
    case window::Picture::Success: successBitmap_ = std::move(bitmap); break;
    case window::Picture::Errors: errorBitmap_ = std::move(bitmap); break;
  }
  ScalePictures();
  InvalidateRect(Control(picture == window::Picture::Logotype ? kImg : kImage1), nullptr, TRUE);
  return true;
}

void Win32MainWindow::ShowResultPicture(window::Picture picture) {
  // Stored first: DrawPicture reads it to choose between the two result pictures.
  resultPicture_ = picture;
  const HWND image = Control(kImage1);
  ShowWindow(image, SW_SHOWNA);
  Repaint(image);
}

void Win32MainWindow::HideResultPicture() { ShowWindow(Control(kImage1), SW_HIDE); }

void Win32MainWindow::SetSearchAnimation(bool playing) {
  const HWND animation = Control(kAProgress);
  if (playing) {
    ShowWindow(animation, SW_SHOWNA);
    // Repeats without end (-1), from frame 0 to the last one (-1).
    SendMessageW(animation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1));
    return;
  }
  SendMessageW(animation, ACM_STOP, 0, 0);
  // Resting on its stop frame for the next time it shows.
  SendMessageW(animation, ACM_PLAY, 1, MAKELONG(kSearchAnimationStopFrame, kSearchAnimationStopFrame));
  ShowWindow(animation, SW_HIDE);
}

void Win32MainWindow::ShowProgress(int thousandths) {
  const HWND bar = Control(kPbProgress);
  // Thousandths of the range 0 to 1000 set in CreateControls, so 250 fills a quarter. The position
  // is set before the bar appears, which keeps an old value from showing.
  SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(thousandths), 0);
  ShowWindow(bar, SW_SHOWNA);
  Repaint(bar);
}

void Win32MainWindow::HideProgress() { ShowWindow(Control(kPbProgress), SW_HIDE); }

void Win32MainWindow::SetInputsEnabled(bool enabled) {
  // The log and its group are left out, so the log can still be scrolled while the inputs are
  // disabled.
  for (const int id :
       {kGbConnection, kEProgramLocation, kBbProgramLocation, kEPassword, kPBtn, kOKBtn, kCancelBtn}) {
    EnableWindow(Control(id), enabled ? TRUE : FALSE);
  }
  // A disabled control loses the focus; Start, pressed last, gets it back.
  if (enabled && GetFocus() == nullptr && GetActiveWindow() == window_) SetFocus(Control(kOKBtn));
}

void Win32MainWindow::SetEngineCommandsEnabled(bool enabled) {
  // Stored before the project entries are applied, as ApplyProjectEntry combines it with each
  // entry's own enabled flag. That flag is kept, so an entry disabled for itself stays grey when
  // the commands come back.
  engineCommandsEnabled_ = enabled;
  for (const OperationEntry& entry : kOperationEntries) {
    EnableMenuItem(menuBar_, static_cast<UINT>(entry.id),
                   MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
  }
  for (std::size_t i = 0; i < projectEntries_.size(); ++i) ApplyProjectEntry(i);
  DrawMenuBar(window_);
}

// Brings one menu entry in line with its record in projectEntries_. It may be called at any time,
// also for an entry already in the right state, and works on projectMenu_ directly, so it does not
// matter whether that menu is on the bar.
void Win32MainWindow::ApplyProjectEntry(std::size_t index) {
  // A menu cannot hide an entry: a hidden one is taken out, and put back
  // in its place among the visible ones.
  const ProjectEntry& entry = projectEntries_[index];
  const UINT id = static_cast<UINT>(kMmProjectFirst + index);
  const bool present = GetMenuState(projectMenu_, id, MF_BYCOMMAND) != static_cast<UINT>(-1);
  if (!entry.visible) {
    if (present) RemoveMenu(projectMenu_, id, MF_BYCOMMAND);
    return;
  }
  MENUITEMINFOW item{};
  item.cbSize = sizeof item;
  if (!present) {
    // The position is the number of visible entries before this one. With entry 1 of four hidden,
    // entry 3 goes back to position 2. This holds because each change of visibility is applied to
    // the menu at once.
    const auto before = static_cast<UINT>(
        std::count_if(projectEntries_.begin(), projectEntries_.begin() + static_cast<std::ptrdiff_t>(index),
                      [](const ProjectEntry& each) { return each.visible; }));
    item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
    item.fType = MFT_STRING;
    item.wID = id;
    item.dwTypeData = const_cast<wchar_t*>(entry.caption.c_str());
    InsertMenuItemW(projectMenu_, before, TRUE, &item);
  }
  // The entries form one radio group.
  item.fMask = MIIM_FTYPE | MIIM_STATE;
  item.fType = MFT_STRING | MFT_RADIOCHECK;
  // The whole state is written each time, so a check mark or greying from before is cleared as
  // well. An entry is active only when both its own flag and the common one allow it.
  item.fState = (index == checkedProject_ ? MFS_CHECKED : MFS_UNCHECKED) |
                (entry.enabled && engineCommandsEnabled_ ? MFS_ENABLED : MFS_GRAYED);
  SetMenuItemInfoW(projectMenu_, id, FALSE, &item);
}

void Win32MainWindow::SetProjectEntry(std::size_t index, bool visible, bool enabled) {
  if (index >= projectEntries_.size()) return;
  projectEntries_[index].visible = visible;
  projectEntries_[index].enabled = enabled;
  ApplyProjectEntry(index);
}

void Win32MainWindow::CheckProjectEntry(std::size_t index) {
  if (index >= projectEntries_.size()) return;
  checkedProject_ = index;
  // All are applied, not just the new one, because the entry checked before has to lose its mark.
  for (std::size_t i = 0; i < projectEntries_.size(); ++i) ApplyProjectEntry(i);
}

void Win32MainWindow::ApplyPlainLook() {
  // Set before the steps below, which read it for fonts, sizes and colours. Nothing here turns it
  // off again.
  plainLook_ = true;
  // The labels lose their bold face: their fonts and sizes change.
  MakeFonts();
  Layout();
  SetMenuBackground(GetSysColor(COLOR_BTNFACE));
  // From the last to the first, so removing an entry does not shift those still to be visited.
  for (int position = GetMenuItemCount(menuBar_) - 1; position >= 0; --position) {
    wchar_t caption[64] = {};
    GetMenuStringW(menuBar_, static_cast<UINT>(position), caption, 64, MF_BYPOSITION);
    const std::wstring_view text(caption);
    if (text != kProjectMenuCaption && text != kHelpMenuCaption) continue;
    // RemoveMenu detaches a submenu without destroying it. From here on the project menu is no
    // longer destroyed with the bar, and the flag tells the destructor to do it.
    if (GetSubMenu(menuBar_, position) == projectMenu_) projectMenuOnBar_ = false;
    RemoveMenu(menuBar_, static_cast<UINT>(position), MF_BYPOSITION);
  }
  DrawMenuBar(window_);
  // With the logo hidden, OnControlColour gives the labels the plain system colour in place of the
  // logo's pattern.
  ShowWindow(Control(kImg), SW_HIDE);
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

DialogButton Win32MainWindow::Ask(const window::WindowDialog& dialog) {
  return ShowMessageBox(window_, dialog);
}

bool Win32MainWindow::ChooseFolder(const std::string& caption, std::string& folder) {
  return ChooseFolderInDialog(window_, caption, folder);
}

void Win32MainWindow::OpenHelp(const window::HelpRequest& request) {
  // The quotes keep a path with spaces together.
  const std::wstring viewer = L"\"" + ToWide(request.viewer) + L"\"";
  const std::wstring file = L"\"" + ToWide(request.file) + L"\"";
  ShellExecuteW(nullptr, nullptr, viewer.c_str(), file.c_str(), nullptr, SW_SHOWNORMAL);
}

// Handles what is waiting in the queue and returns without waiting for more, so work on this
// thread can keep the window alive by calling it. Clicks dispatched here run their handlers inside
// the caller's work, and the window may be gone on return.
void Win32MainWindow::ProcessMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The program's own loop ends on it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (!HandleDialogKey(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

void Win32MainWindow::Close() {
  // WM_DESTROY and WM_NCDESTROY are handled within this call, so window_ is null afterwards and a
  // second Close does nothing.
  if (window_ != nullptr) DestroyWindow(window_);
}

}  // namespace updater::winapp
