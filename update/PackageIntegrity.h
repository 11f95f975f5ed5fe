#pragma once

// The check that the package inside a program arrived whole: every resource
// the manifest lists has its recorded size and SHA-256, and the resources
// the program needs are among them. Made before anything is touched.

#include <string>
#include <vector>

#include "platform/Resources.h"
#include "update/PackageManifest.h"

namespace updater {

struct ResourceId {
  std::string type;
  std::string name;
};

// What the updater's package holds: the script, the client-files archive
// and the window's three pictures.
const std::vector<ResourceId>& UpdaterPackageResources();

// Resource type of the files the self-extractor writes out, named as the
// files are.
inline constexpr char kExtractedFileType[] = "FILE";

// What the self-extractor holds: the client program and its help file.
const std::vector<ResourceId>& SelfExtractorResources();

// The operator's message for a missing or damaged resource.
std::string DamagedPackageMessage(const std::string& resourceName);

// Raises GeneralError(DamagedPackageMessage) for the first resource that is
// missing or differs from the manifest (the manifest itself included);
// returns the manifest's entries.
std::vector<ManifestEntry> CheckPackageIntegrity(platform::Resources& resources,
                                                 const std::vector<ResourceId>& required);

}  // namespace updater
