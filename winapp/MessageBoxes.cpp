#include "winapp/MessageBoxes.h"

#include <algorithm>
#include <string>

#include "core/Errors.h"
#include "platform/win32/WideText.h"

namespace updater::winapp {
namespace {

using platform::win32::ToWide;

// MessageBoxW offers its buttons in fixed sets; each set of the right size
// is relabelled with the engine's buttons. None of these sets has a Cancel
// button, whose IDCANCEL could not be told from Esc.
struct ButtonSet {
  UINT style;
  int ids[3];
};
constexpr ButtonSet kButtonSets[] = {
    {MB_OK, {IDOK}},
    {MB_YESNO, {IDYES, IDNO}},
    {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
};
constexpr UINT kDefaultButtonStyles[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};

// The box ends with these codes when Esc or the close box left it: the
// answer itself above the button ids' range.
constexpr INT_PTR kAnswerCodeBase = 0x4000;
INT_PTR AnswerCode(DialogButton answer) { return kAnswerCodeBase + static_cast<INT_PTR>(answer); }

UINT IconStyle(const window::WindowDialog& dialog) {
  if (!dialog.withIcon) return 0;
  switch (dialog.request.kind) {
    case DialogKind::Warning: return MB_ICONWARNING;
    case DialogKind::Error: return MB_ICONERROR;
    case DialogKind::Information: break;
  }
  return MB_ICONINFORMATION;
}

// Messages break their lines with a lone CR; the box's text breaks at CR LF.
std::wstring DisplayText(const std::string& text) {
  std::wstring shown;
  const std::wstring wide = ToWide(text);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    shown += wide[i];
    if (wide[i] == L'\r' && (i + 1 == wide.size() || wide[i + 1] != L'\n')) shown += L'\n';
  }
  return shown;
}

// One shown box: what its subclass needs to answer Esc and the close box
// and to label the buttons.
struct ShownBox {
  const window::WindowDialog* dialog = nullptr;
  const ButtonSet* buttons = nullptr;
  HHOOK hook = nullptr;
  WNDPROC original = nullptr;
};

constexpr wchar_t kShownBoxProperty[] = L"VelmoraMessageBox";

// The box being created on this thread, for the hook that meets its window.
thread_local ShownBox* tCreating = nullptr;

LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* shown = static_cast<ShownBox*>(GetPropW(box, kShownBoxProperty));
  switch (message) {
    case WM_INITDIALOG: {
      const LRESULT result = CallWindowProcW(shown->original, box, message, wParam, lParam);
      const auto& answers = shown->dialog->request.buttons;
      for (std::size_t i = 0; i < answers.size(); ++i) {
        SetDlgItemTextW(box, shown->buttons->ids[i],
                        ToWide(window::StandardButtonCaption(answers[i])).c_str());
      }
      // A box without a Cancel button greys its close box; this one answers it.
      EnableMenuItem(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
      return result;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        EndDialog(box, AnswerCode(shown->dialog->request.closeAnswer));
        return 0;
      }
      break;
    case WM_COMMAND:
      // The dialog manager sends IDCANCEL for Esc; no button has that id.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(box, AnswerCode(shown->dialog->request.escapeAnswer));
        return 0;
      }
      break;
    case WM_NCDESTROY: {
      const WNDPROC original = shown->original;
      RemovePropW(box, kShownBoxProperty);
      SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      return CallWindowProcW(original, box, message, wParam, lParam);
    }
    default: break;
  }
  return CallWindowProcW(shown->original, box, message, wParam, lParam);
}

// Subclasses the first dialog window created on this thread during the
// call, which is the box, before it receives any message.
LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam) {
  ShownBox* shown = tCreating;
  if (code == HCBT_CREATEWND && shown != nullptr) {
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring_view(className) == L"#32770") {
      tCreating = nullptr;
      SetPropW(window, kShownBoxProperty, shown);
      shown->original = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc)));
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogButton ShowMessageBox(HWND owner, const window::WindowDialog& dialog) {
  const DialogRequest& request = dialog.request;
  const std::size_t count = request.buttons.size();
  if (count == 0 || count > std::size(kButtonSets)) {
    throw GeneralError("Окно сообщения с " + std::to_string(count) + " кнопками не поддерживается.");
  }
  ShownBox shown;
  shown.dialog = &dialog;
  shown.buttons = &kButtonSets[count - 1];
  const auto enter = std::find(request.buttons.begin(), request.buttons.end(), request.enterAnswer);
  const std::size_t defaultIndex = enter == request.buttons.end()
                                       ? 0
                                       : static_cast<std::size_t>(enter - request.buttons.begin());

  tCreating = &shown;
  shown.hook = SetWindowsHookExW(WH_CBT, &CreationHook, nullptr, GetCurrentThreadId());
  const int result = MessageBoxW(
      owner, DisplayText(request.text).c_str(), ToWide(dialog.caption).c_str(),
      shown.buttons->style | kDefaultButtonStyles[defaultIndex] | IconStyle(dialog) | MB_SETFOREGROUND);
  tCreating = nullptr;
  if (shown.hook != nullptr) UnhookWindowsHookEx(shown.hook);

  if (result >= kAnswerCodeBase) return static_cast<DialogButton>(result - kAnswerCodeBase);
  for (std::size_t i = 0; i < count; ++i) {
    if (shown.buttons->ids[i] == result) return request.buttons[i];
  }
  // The box could not be shown: nothing was agreed to.
  return request.closeAnswer;
}

}  // namespace updater::winapp
