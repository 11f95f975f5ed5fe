// Reads what the updater window and its message boxes show, for the script
// that drives the window with X input under Wine (scripts/test-windows-window.sh):
// X gives that script the windows' titles and pixels, not their texts.
//
//   velmora-window-probe caption TITLE   the status caption of the updater
//                                        window titled TITLE
//   velmora-window-probe box TITLE       the text of the message box titled
//                                        TITLE, then its buttons, one a line
//   velmora-window-probe point TITLE folder|start
//                                        the screen point (X Y) at the middle
//                                        of the folder box or of Start in the
//                                        updater window titled TITLE, where a
//                                        click lands whatever the frame, the
//                                        menu bar and the density
//   velmora-window-probe focus TITLE     the control of the updater window
//                                        titled TITLE that has the keyboard
//                                        focus: folder, start or its id
//   velmora-window-probe resources EXE   the version texts and the manifest
//                                        that the program file carries
//
// Prints UTF-8 on standard output. Exit code 0, 1 when no such window or
// resource is found, 64 for wrong usage.

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "winapp/ControlIds.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

// The text as the window's own procedure gives it: GetWindowText does not
// ask a window of another process, and an edit control keeps its text to
// itself.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return {};
  }
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// The visible top-level windows titled so: message boxes (the dialog class)
// or the others.
struct TopLevelSearch {
  std::wstring title;
  bool dialogs;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TopLevelSearch*>(context);
  if (IsWindowVisible(window) && (ClassOf(window) == L"#32770") == search.dialogs &&
      TextOf(window) == search.title) {
    search.found.push_back(window);
  }
  return TRUE;
}

std::vector<HWND> TopLevelWindows(const std::wstring& title, bool dialogs) {
  TopLevelSearch search{title, dialogs, {}};
  EnumWindows(&CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
  return TRUE;
}

std::vector<HWND> Descendants(HWND window) {
  std::vector<HWND> found;
  EnumChildWindows(window, &CollectChild, reinterpret_cast<LPARAM>(&found));
  return found;
}

void PrintLine(const std::wstring& text) {
  std::string bytes = Utf8(text);
  // The controls break lines with CR LF; the script reads LF.
  std::string lines;
  for (char c : bytes) {
    if (c != '\r') lines += c;
  }
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fputc('\n', stdout);
}

// The updater window's control of that id; null when there is none.
HWND UpdaterControl(const std::wstring& title, int id) {
  for (HWND window : TopLevelWindows(title, false)) {
    for (HWND child : Descendants(window)) {
      if (GetDlgCtrlID(child) == id) return child;
    }
  }
  return nullptr;
}

int PrintPoint(const std::wstring& title, const std::wstring& control) {
  const int id = control == L"folder"  ? updater::winapp::kEProgramLocation
                 : control == L"start" ? updater::winapp::kOKBtn
                                       : 0;
  const HWND found = id == 0 ? nullptr : UpdaterControl(title, id);
  RECT place{};
  if (found == nullptr || !GetWindowRect(found, &place)) {
    std::fprintf(stderr, "velmora-window-probe: no control \"%s\" in an updater window \"%s\"\n",
                 Utf8(control).c_str(), Utf8(title).c_str());
    return 1;
  }
  std::printf("%ld %ld\n", (place.left + place.right) / 2, (place.top + place.bottom) / 2);
  return 0;
}

int PrintFocus(const std::wstring& title) {
  for (HWND window : TopLevelWindows(title, false)) {
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) ||
        thread.hwndFocus == nullptr || GetAncestor(thread.hwndFocus, GA_ROOT) != window) {
      continue;
    }
    const int id = GetDlgCtrlID(thread.hwndFocus);
    if (id == updater::winapp::kEProgramLocation) {
      std::printf("folder\n");
    } else if (id == updater::winapp::kOKBtn) {
      std::printf("start\n");
    } else {
      std::printf("%d\n", id);
    }
    return 0;
  }
  std::fprintf(stderr, "velmora-window-probe: no control of an updater window \"%s\" has the focus\n",
               Utf8(title).c_str());
  return 1;
}

int PrintCaption(const std::wstring& title) {
  const HWND caption = UpdaterControl(title, updater::winapp::kMCaptions);
  if (caption == nullptr) {
    std::fprintf(stderr, "velmora-window-probe: no updater window \"%s\" with a status caption\n",
                 Utf8(title).c_str());
    return 1;
  }
  PrintLine(TextOf(caption));
  return 0;
}

int PrintBox(const std::wstring& title) {
  const std::vector<HWND> boxes = TopLevelWindows(title, true);
  if (boxes.empty()) {
    std::fprintf(stderr, "velmora-window-probe: no message box \"%s\"\n", Utf8(title).c_str());
    return 1;
  }
  std::vector<std::wstring> buttons;
  for (HWND child : Descendants(boxes.front())) {
    const std::wstring kind = ClassOf(child);
    const std::wstring text = TextOf(child);
    if (text.empty() || !IsWindowVisible(child)) continue;
    if (lstrcmpiW(kind.c_str(), L"Static") == 0) PrintLine(text);
    if (lstrcmpiW(kind.c_str(), L"Button") == 0) buttons.push_back(text);
  }
  for (const std::wstring& button : buttons) PrintLine(button);
  return 0;
}

int PrintResources(const std::wstring& program) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &handle);
  std::vector<char> info(size);
  if (size == 0 || !GetFileVersionInfoW(program.c_str(), 0, size, info.data())) {
    std::fprintf(stderr, "velmora-window-probe: %s has no version resource\n", Utf8(program).c_str());
    return 1;
  }
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                      &length) ||
      length < sizeof(Translation)) {
    std::fprintf(stderr, "velmora-window-probe: %s has no version texts\n", Utf8(program).c_str());
    return 1;
  }
  wchar_t block[64] = {};
  wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", translations->language, translations->codePage);
  for (const wchar_t* name : {L"FileDescription", L"OriginalFilename", L"FileVersion", L"ProductVersion"}) {
    wchar_t* value = nullptr;
    UINT chars = 0;
    const std::wstring path = std::wstring(block) + name;
    const bool found =
        VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &chars) && chars > 0;
    PrintLine(std::wstring(name) + L"=" + (found ? std::wstring(value) : std::wstring()));
  }
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "velmora-window-probe: %s cannot be read as a program\n", Utf8(program).c_str());
    return 1;
  }
  const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  const DWORD manifestSize = manifest != nullptr ? SizeofResource(module, manifest) : 0;
  const bool icon = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) !=
                    nullptr;  // RT_GROUP_ICON
  FreeLibrary(module);
  PrintLine(L"Manifest=" + std::to_wstring(manifestSize));
  PrintLine(std::wstring(L"Icon=") + (icon ? L"yes" : L"no"));
  return 0;
}

}  // namespace

int main() {
  // Lines end in LF alone, as the script reads them.
  _setmode(_fileno(stdout), _O_BINARY);
  // The wide command line: titles are Russian, and the ANSI one could not
  // carry every character.
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments != nullptr && count == 4 && std::wstring(arguments[1]) == L"point") {
    const int result = PrintPoint(arguments[2], arguments[3]);
    LocalFree(arguments);
    return result;
  }
  if (arguments == nullptr || count != 3) {
    std::fprintf(
        stderr,
        "usage: velmora-window-probe caption|box|focus TITLE | point TITLE folder|start | resources EXE\n");
    return 64;
  }
  const std::wstring command = arguments[1];
  const std::wstring argument = arguments[2];
  LocalFree(arguments);
  if (command == L"caption") return PrintCaption(argument);
  if (command == L"box") return PrintBox(argument);
  if (command == L"focus") return PrintFocus(argument);
  if (command == L"resources") return PrintResources(argument);
  std::fprintf(
      stderr,
      "usage: velmora-window-probe caption|box|focus TITLE | point TITLE folder|start | resources EXE\n");
  return 64;
}
