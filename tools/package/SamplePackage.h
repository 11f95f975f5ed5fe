#pragma once

#include <string>

namespace package {

// Writes the sample package into the folder (which must exist), always the
// same bytes: the update script to 8.0 of the sample generator, stand-in
// client files of the real package's sizes, and the window's three
// pictures, drawn here. Throws std::runtime_error when a file cannot be
// written.
void WriteSamplePackage(const std::string& folder);

// Sizes of the client files in the real package.
inline constexpr std::size_t kSampleClientProgramSize = 1723904;
inline constexpr std::size_t kSampleClientHelpSize = 1514725;

}  // namespace package
