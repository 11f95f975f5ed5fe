#pragma once

// The package folder the builder reads, and its checks: a package that
// cannot work is refused before anything is written.

#include <string>
#include <vector>

namespace package {

// File names inside a package folder.
inline constexpr char kScriptFile[] = "script.sql";
inline constexpr char kClientProgramFile[] = "Velmora.exe";
inline constexpr char kClientHelpFile[] = "Velmora.chm";
inline constexpr char kLogotypeFile[] = "logotype.bmp";
inline constexpr char kSuccessFile[] = "success.bmp";
inline constexpr char kErrorsFile[] = "errors.bmp";

// Sizes of the window's pictures, in pixels.
inline constexpr int kLogotypeWidth = 480;
inline constexpr int kLogotypeHeight = 106;
inline constexpr int kResultPictureSize = 41;

struct PackageContents {
  std::string script;
  std::string clientProgram;
  std::string clientHelp;
  std::string logotype;
  std::string success;
  std::string errors;
};

// Reads the folder's six files into contents. Each refusal names its file
// and says what is wrong with it; none means the package can work.
std::vector<std::string> ReadPackageFolder(const std::string& folder, PackageContents& contents);

// The checks one by one; empty when the file passes.
std::string CheckScript(const std::string& script);
std::string CheckBitmap(const std::string& bytes, int width, int height);

}  // namespace package
