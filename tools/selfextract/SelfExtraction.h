#pragma once

#include <ostream>

#include "platform/Env.h"

namespace selfextract {

// Exit codes of the self-extractor.
inline constexpr int kAllFilesWritten = 0;
inline constexpr int kFileNotWritten = 1;
inline constexpr int kPackageDamaged = 2;

// Writes each of the program's own files (Velmora.exe, Velmora.chm) into
// the current folder, whole or not at all: under a temporary name first,
// read back and compared with the manifest's SHA-256, then renamed. Stops
// at the first file that cannot be written, removing its temporary copy.
// Tells why on report.
int ExtractOwnFiles(updater::platform::Env& env, std::ostream& report);

}  // namespace selfextract
