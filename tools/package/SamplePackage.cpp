/*
 * Fills a folder with the six files that ReadPackageFolder looks for, using the same name
 * constants. The script comes from the sample generator, the pictures from the drawing functions,
 * and the client files from StandIn, which extends a signature with pseudo-random bytes. Write
 * throws on the first failure, and files written before it stay in the folder.
 */
#include "tools/package/SamplePackage.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/package/PackageFolder.h"
#include "tools/package/SamplePictures.h"
#include "tools/sample/Scripts.h"

namespace package {
namespace {

// Deterministic bytes behind a file signature (xorshift, fixed seed).
std::string StandIn(const std::string& signature, std::size_t size, std::uint64_t seed) {
  std::string bytes = signature;
  bytes.reserve(size);
  // The seed must not be zero, since xorshift would then yield only zeros.
  std::uint64_t state = seed;
  while (bytes.size() < size) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes += static_cast<char>(state & 0xFF);
  }
  bytes.resize(size);
  return bytes;
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still seen by the test.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

void WriteSamplePackage(const std::string& folder) {
  const std::filesystem::path root(folder);
  Write(root / kScriptFile, sample::UpdateScript80(sample::ScriptFlavour::Package, std::string()));
  Write(root / kClientProgramFile, StandIn("MZ", kSampleClientProgramSize, 0x5645'4C4D'4F52'4145));
  Write(root / kClientHelpFile, StandIn("ITSF", kSampleClientHelpSize, 0x4348'4D48'454C'5021));
  Write(root / kLogotypeFile, DrawWaveBanner());
  Write(root / kSuccessFile, DrawGreenHand());
  Write(root / kErrorsFile, DrawStopSign());
}

}  // namespace package
