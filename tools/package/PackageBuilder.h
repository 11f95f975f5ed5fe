#pragma once

#include <string>
#include <vector>

#include "tools/package/CodeSigning.h"

namespace package {

struct BuildRequest {
  std::string packageFolder;
  std::string updater;              // the updater executable to carry the package
  std::string selfExtractor;        // the self-extractor program for the client files
  std::string output;               // the new updater executable
  ProgramSigner* signer = nullptr;  // signs both programs; none: unsigned
};

// Writes the output: a copy of the updater carrying the package folder's
// script, pictures and client-files archive (the self-extractor with the two
// client files), each with its SHA-256 in a manifest. Returns the refusals
// and failures, each naming its file; when there are any, no output file is
// written (an existing one stays as it was). With a signer, the
// self-extractor is signed once it carries the client files, before it goes
// into the updater, and the updater once it carries the package.
std::vector<std::string> BuildUpdater(const BuildRequest& request);

}  // namespace package
