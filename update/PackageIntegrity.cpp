/*
 * Decides whether a package is whole by holding its resources against the manifest it carries. The
 * manifest is parsed first, then searched for the required names, then each listed resource is
 * compared by its bytes. The first failure throws, so a caller that gets entries back knows that
 * every step passed.
 */
#include "update/PackageIntegrity.h"

#include "core/Errors.h"

namespace updater {

const std::vector<ResourceId>& UpdaterPackageResources() {
  static const std::vector<ResourceId> resources = {
      {"TEXT", "SCRIPT"},    {"EXEFILE", "FILES"}, {"IMAGES", "LOGOTYPE"},
      {"IMAGES", "SUCCESS"}, {"IMAGES", "ERRORS"},
  };
  return resources;
}

const std::vector<ResourceId>& SelfExtractorResources() {
  static const std::vector<ResourceId> resources = {
      {kExtractedFileType, "Velmora.exe"},
      {kExtractedFileType, "Velmora.chm"},
  };
  return resources;
}

std::string DamagedPackageMessage(const std::string& resourceName) {
  return "Программа обновления повреждена: ресурс \"" + resourceName +
         "\" отсутствует или искажён.\rНичего не изменено. Получите программу обновления заново.";
}

std::vector<ManifestEntry> CheckPackageIntegrity(platform::Resources& resources,
                                                 const std::vector<ResourceId>& required) {
  const auto manifestText = resources.Find(kManifestType, kManifestName);
  // A missing manifest and a malformed one both end up as an empty optional and give the same
  // message.
  const auto manifest = manifestText ? ReadManifest(*manifestText) : std::nullopt;
  if (!manifest) throw GeneralError(DamagedPackageMessage(kManifestName));
  // The loop below visits only listed entries, so a required resource absent from the manifest
  // would go unnoticed without this pass.
  for (const auto& id : required) {
    if (FindManifestEntry(*manifest, id.type, id.name) == nullptr) {
      throw GeneralError(DamagedPackageMessage(id.name));
    }
  }
  for (const auto& entry : *manifest) {
    // One resource in memory at a time: the check of a large package stays
    // within the size of its largest resource.
    const auto bytes = resources.Find(entry.type, entry.name);
    if (!bytes || !MatchesManifest(entry, *bytes)) {
      throw GeneralError(DamagedPackageMessage(entry.name));
    }
  }
  return *manifest;
}

}  // namespace updater
