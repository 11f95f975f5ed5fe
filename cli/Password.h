#pragma once
// Where the SYSDBA password comes from: never the command line.

#include <string>

#include "cli/Options.h"
#include "platform/FileSystem.h"

namespace updater::cli {

// The first line of a text, without its line end.
std::string FirstLine(const std::string& text);

// The first line of --password-file (standard input for "-", typed unseen
// on a terminal), else
// ISC_PASSWORD, else empty (a client-only update needs none). Raises
// GeneralError when the file cannot be read; the message names the file,
// never its content.
std::string ReadPassword(const Options& options, platform::FileSystem& files);

}  // namespace updater::cli
