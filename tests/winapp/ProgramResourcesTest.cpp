// The programs as they ship: after the package builder has written the
// update package into them (UpdateResource), each still carries its own
// manifest and version, and the window program its icon.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a program must carry. withIcon decides two checks: the icon group and the Common-Controls
// entry of the manifest, both present or both missing.
struct Program {
  const char* name;
  const wchar_t* path;
  const char* executionLevel;
  const wchar_t* description;
  bool withIcon;
};

// Copies the resource with its stored size, since resource data need not end in a null. An unknown
// resource gives an empty string. FindResourceW takes the name before the type, the other way
// round from this function.
std::string ResourceText(HMODULE module, const wchar_t* type, const wchar_t* name) {
  const HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  return std::string(bytes, SizeofResource(module, found));
}

std::wstring VersionValue(const wchar_t* path, const wchar_t* value) {
  DWORD ignored = 0;
  std::vector<char> info(GetFileVersionInfoSizeW(path, &ignored));
  if (info.empty() || !GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()))
    return {};
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + value;
  if (!VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) return {};
  // The length from VerQueryValueW counts the terminating null, which is dropped: for 1.0 it is 4
  // and three characters are kept. A length of 0 gives an empty string.
  return std::wstring(text, length > 0 ? length - 1 : 0);
}

TEST(ProgramResources, ManifestVersionAndIconSurviveThePackage) {
  const Program programs[] = {
      {"window", WINDOW_PROGRAM, "requireAdministrator", L"Velmora Updater", true},
      {"console", CONSOLE_PROGRAM, "asInvoker", L"Velmora Updater (console)", false},
  };
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    // As a data file the program is mapped for its resources without being run.
    const HMODULE module = LoadLibraryExW(program.path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The package is in.
    EXPECT_FALSE(ResourceText(module, L"IMAGES", L"LOGOTYPE").empty());
    // Type 24 is RT_MANIFEST, and 1 is the id of a program's own manifest.
    const std::string manifest = ResourceText(module, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    EXPECT_NE(manifest.find(std::string("level=\"") + program.executionLevel + "\""), std::string::npos);
    EXPECT_EQ(manifest.find("Common-Controls") != std::string::npos, program.withIcon);
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)) != nullptr,
              program.withIcon);
    FreeLibrary(module);
    EXPECT_EQ(VersionValue(program.path, L"ProductName"), L"Velmora Updater");
    EXPECT_EQ(VersionValue(program.path, L"FileDescription"), program.description);
    EXPECT_FALSE(VersionValue(program.path, L"FileVersion").empty());
  }
}

}  // namespace
