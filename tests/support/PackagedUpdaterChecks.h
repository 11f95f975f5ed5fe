#pragma once

// What the Linux and the Windows tests of a program built with the sample
// package inside check alike: the script read back through the program's
// own resources, the client files unpacked into a New folder, and copies
// of the program with a damaged package refused by the integrity check.
// Each system's test gives what differs: its resource reader, its program
// file and the ways its program is cut short.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MessagePump.h"
#include "platform/Env.h"
#include "sys/uQpxRout.h"
#include "tests/support/MessageOf.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace updater::testsupport {

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A file of the sample package the program carries.
inline std::string SamplePackageFile(const char* name) {
  return ReadWholeFile(std::filesystem::path(VELMORA_SAMPLE_PACKAGE_DIR) / name);
}

// The names in a folder, sorted.
inline std::vector<std::string> SortedNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(Utf8Of(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline void ExpectTheScriptComesBackByteForByte(platform::Env& env) {
  const std::string script = LoadTextResource(env, "script", "TEXT");
  EXPECT_GT(script.size(), 3000000u);
  EXPECT_TRUE(script == SamplePackageFile(package::kScriptFile));
  EXPECT_EQ(MessageOf([&] { LoadTextResource(env, "nothing", "TEXT"); }), "Не найден ресурс \"nothing\"!");
}

// The archive saved into an empty New folder and run there leaves exactly
// the client files beside itself.
inline void ExpectTheArchiveUnpacksExactlyTheClientFilesInto(platform::Env& env,
                                                             const std::filesystem::path& newFolder) {
  std::filesystem::create_directory(newFolder);
  const std::string archive = Utf8Of(newFolder / "files.exe");
  SaveExeResource(env, archive, "");
  NoMessagePump pump;
  EXPECT_EQ(RunProgramAndWait(env, pump, archive, std::nullopt, 1), 0u);
  EXPECT_EQ(SortedNames(newFolder), (std::vector<std::string>{"Velmora.chm", "Velmora.exe", "files.exe"}));
  EXPECT_TRUE(ReadWholeFile(newFolder / "Velmora.exe") == SamplePackageFile(package::kClientProgramFile));
  EXPECT_TRUE(ReadWholeFile(newFolder / "Velmora.chm") == SamplePackageFile(package::kClientHelpFile));
  EXPECT_EQ(std::filesystem::file_size(newFolder / "Velmora.exe"), 1723904u);
  EXPECT_EQ(std::filesystem::file_size(newFolder / "Velmora.chm"), 1514725u);
}

// A copy of the program, damaged, and the resource the check must name.
struct DamagedCopy {
  const char* what;
  std::string bytes;
  const char* named;
};

// The program with a byte flipped in the middle of the script, of a client
// file and of a picture (each found once in the program), then the cuts
// given.
inline std::vector<DamagedCopy> DamagedCopies(const std::string& program, std::vector<DamagedCopy> cuts) {
  const auto flippedAt = [&](const std::string& inside) {
    const std::string start = inside.substr(0, 256);
    const auto at = program.find(start);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(program.rfind(start), at) << "the bytes to flip are not the only ones of their kind";
    std::string copy = program;
    if (at != std::string::npos) copy[at + inside.size() / 2] ^= 0x20;
    return copy;
  };
  std::vector<DamagedCopy> copies = {
      {"a byte of the script flipped", flippedAt(SamplePackageFile(package::kScriptFile)), "SCRIPT"},
      {"a byte of a client file flipped", flippedAt(SamplePackageFile(package::kClientHelpFile)), "FILES"},
      {"a byte of a picture flipped", flippedAt(SamplePackageFile(package::kErrorsFile)), "ERRORS"},
  };
  for (auto& cut : cuts) copies.push_back(std::move(cut));
  return copies;
}

// Each copy, written to copyFile and read through the resources that
// openResources makes of that file, gets the integrity message naming its
// resource.
inline void ExpectEachDamagedCopyRefused(
    const std::vector<DamagedCopy>& copies, const std::filesystem::path& copyFile,
    const std::function<std::unique_ptr<platform::Resources>(const std::string&)>& openResources) {
  for (const auto& copy : copies) {
    SCOPED_TRACE(copy.what);
    std::ofstream(copyFile, std::ios::binary | std::ios::trunc) << copy.bytes;
    const auto resources = openResources(Utf8Of(copyFile));
    EXPECT_EQ(MessageOf([&] { CheckPackageIntegrity(*resources, UpdaterPackageResources()); }),
              DamagedPackageMessage(copy.named));
  }
}

}  // namespace updater::testsupport
