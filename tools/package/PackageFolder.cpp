/*
 * Loads the six files of a package folder into memory and collects a refusal for each one that is
 * missing, unreadable or unfit, so a single run reports them all. ReadPackageFolder loads a file
 * through ReadWhole and hands the bytes to the check for its kind: CheckScript for the script,
 * CheckBitmap for the three pictures, a plain not-empty test for the two client files. Both checks
 * return an empty string for a pass and otherwise the reason, which gets the file name put in
 * front. A file that failed to load is not checked, so it yields one refusal.
 */
#include "tools/package/PackageFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/Text.h"
#include "scriptexec/StatementSplitter.h"

namespace package {
namespace {

// Replaces bytes with the file's content. A missing path or a folder returns false, and the error
// code keeps a failed lookup from throwing. An empty file counts as read, so callers must test for
// emptiness themselves.
bool ReadWhole(const std::filesystem::path& path, std::string& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Reads width bytes, at most 4, lowest first: E0 01 00 00 gives 0x1E0, which is 480. The caller
// must make sure that at + width lies within bytes.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

// The first line of a statement as the operator's editor shows it, short.
std::string Excerpt(std::string_view text) {
  text = text.substr(0, text.find_first_of("\r\n"));
  // Cutting before the conversion counts characters, since Windows-1251 has one byte for each, and
  // cannot split a UTF-8 sequence.
  if (text.size() > 60) text = text.substr(0, 60);
  return updater::Windows1251ToUtf8(text);
}

}  // namespace

std::string CheckScript(const std::string& script) {
  if (script.find_first_not_of(" \t\r\n") == std::string::npos) return "the script is empty";
  std::uint32_t line = 1;
  for (const char c : script) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the line feed counts, so a CR LF pair ends one line.
    if (byte == '\n') ++line;
    if (byte == 0) return "line " + std::to_string(line) + ": a zero byte";
    // 0x98 is the one byte Windows-1251 leaves without a character.
    if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x98) {
      return "line " + std::to_string(line) + ": byte 0x" + "0123456789ABCDEF"[byte >> 4] +
             "0123456789ABCDEF"[byte & 0xF] + " is not Windows-1251 text";
    }
  }
  const scriptexec::SplitResult split = scriptexec::SplitScript(script);
  if (split.problem) {
    return "the statement at line " + std::to_string(split.problem->line) + " (\"" +
           Excerpt(split.problem->text) + "\") does not split: " + split.problem->message;
  }
  return std::string();
}

std::string CheckBitmap(const std::string& bytes, int width, int height) {
  const std::string wanted = "a 24-bit bitmap of " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels";
  // 54 bytes are the 14-byte file header plus a 40-byte info header, so the fixed offsets read
  // below stay in range.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') return "not a bitmap; wanted " + wanted;
  const std::uint32_t pixelsAt = Little(bytes, 10, 4);
  const std::uint32_t headerSize = Little(bytes, 14, 4);
  const auto actualWidth = static_cast<std::int32_t>(Little(bytes, 18, 4));
  const auto actualHeight = static_cast<std::int32_t>(Little(bytes, 22, 4));
  const std::uint32_t planes = Little(bytes, 26, 2);
  const std::uint32_t bitCount = Little(bytes, 28, 2);
  const std::uint32_t compression = Little(bytes, 30, 4);
  if (headerSize < 40 || planes != 1) return "not a Windows bitmap; wanted " + wanted;
  if (bitCount != 24 || compression != 0) {
    return std::to_string(bitCount) + "-bit" + (compression != 0 ? " compressed" : "") +
           " bitmap; wanted " + wanted;
  }
  // A negative height is a top-down bitmap of the same size.
  const std::int64_t rows = actualHeight < 0 ? -static_cast<std::int64_t>(actualHeight) : actualHeight;
  if (actualWidth != width || rows != height) {
    return std::to_string(actualWidth) + " x " + std::to_string(rows) + " pixels; wanted " + wanted;
  }
  // Rows are padded to a multiple of 4 bytes: 41 pixels are 984 bits, which round up to 31 groups
  // of 32 bits, or 124 bytes. The end of the pixels is computed in 64 bits, so a huge pixelsAt
  // cannot wrap around.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * 24 + 31) / 32 * 4;
  if (pixelsAt < 14 + headerSize || pixelsAt + rowBytes * rows > bytes.size()) {
    return "its pixels are cut short; wanted " + wanted;
  }
  return std::string();
}

std::vector<std::string> ReadPackageFolder(const std::string& folder, PackageContents& contents) {
  const std::filesystem::path root(folder);
  std::vector<std::string> refusals;
  auto read = [&](const char* name, std::string& bytes) {
    if (!ReadWhole(root / name, bytes)) {
      refusals.push_back(name + std::string(": missing or unreadable"));
      return false;
    }
    return true;
  };
  auto refuse = [&](const char* name, const std::string& why) {
    if (!why.empty()) refusals.push_back(name + std::string(": ") + why);
  };

  if (read(kScriptFile, contents.script)) refuse(kScriptFile, CheckScript(contents.script));
  for (const auto& [name, bytes] : {std::pair{kClientProgramFile, &contents.clientProgram},
                                    std::pair{kClientHelpFile, &contents.clientHelp}}) {
    if (read(name, *bytes) && bytes->empty()) refuse(name, "empty");
  }
  if (read(kLogotypeFile, contents.logotype)) {
    refuse(kLogotypeFile, CheckBitmap(contents.logotype, kLogotypeWidth, kLogotypeHeight));
  }
  for (const auto& [name, bytes] :
       {std::pair{kSuccessFile, &contents.success}, std::pair{kErrorsFile, &contents.errors}}) {
    if (read(name, *bytes)) refuse(name, CheckBitmap(*bytes, kResultPictureSize, kResultPictureSize));
  }
  return refusals;
}

}  // namespace package
