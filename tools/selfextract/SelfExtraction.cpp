/*
 * Unpacks the program's own files from its resources into the current folder. ExtractOwnFiles
 * checks the package first, then handles the files one by one through WriteWhole and turns the
 * first failure into an exit code and a message.
 */
#include "tools/selfextract/SelfExtraction.h"

#include "core/Errors.h"
#include "core/Path.h"
#include "update/PackageIntegrity.h"

namespace selfextract {
namespace {

using updater::ManifestEntry;
using updater::platform::Env;

// The temporary name keeps the file's extension, which on Linux decides
// whether a written program may be run.
std::string TemporaryName(const std::string& name) { return "~" + name; }

bool WriteWhole(Env& env, const std::string& folder, const ManifestEntry& entry, const std::string& bytes) {
  const std::string temporary = updater::JoinPath(folder, TemporaryName(entry.name));
  const std::string target = updater::JoinPath(folder, entry.name);
  std::string written;
  // The chain stops at the first failure, so an existing target is deleted only after the
  // temporary copy has been read back and matched. The delete comes before the move to free the
  // name.
  const bool whole = env.files.WriteFile(temporary, bytes) && env.files.ReadFile(temporary, written) &&
                     updater::MatchesManifest(entry, written) &&
                     (!env.files.FileExists(target) || env.files.DeleteFile(target)) &&
                     env.files.MoveFile(temporary, target);
  if (!whole) env.files.DeleteFile(temporary);
  return whole;
}

}  // namespace

int ExtractOwnFiles(Env& env, std::ostream& report) {
  std::vector<ManifestEntry> manifest;
  try {
    manifest = updater::CheckPackageIntegrity(env.resources, updater::SelfExtractorResources());
  } catch (const updater::GeneralError& error) {
    report << error.Message() << "\n";
    return kPackageDamaged;
  }
  const std::string folder = env.folders.CurrentFolder();
  for (const auto& id : updater::SelfExtractorResources()) {
    const ManifestEntry& entry = *updater::FindManifestEntry(manifest, id.type, id.name);
    const auto bytes = env.resources.Find(entry.type, entry.name);
    // Compares the very bytes about to be written, so a mismatch ends the run before this file is
    // touched.
    if (!bytes || !updater::MatchesManifest(entry, *bytes)) {
      report << updater::DamagedPackageMessage(entry.name) << "\n";
      return kPackageDamaged;
    }
    if (!WriteWhole(env, folder, entry, *bytes)) {
      report << "Cannot write " << updater::JoinPath(folder, entry.name) << "\n";
      // Files finished in earlier rounds stay in the folder.
      return kFileNotWritten;
    }
  }
  return kAllFilesWritten;
}

}  // namespace selfextract
