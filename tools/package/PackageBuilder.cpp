#include "tools/package/PackageBuilder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ExecutableResources.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageManifest.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::platform::StoredResource;

// The resources with a manifest of them added.
std::vector<StoredResource> WithManifest(std::vector<StoredResource> resources) {
  std::vector<updater::ResourceContent> contents;
  for (const auto& resource : resources) {
    contents.push_back({resource.type, resource.name, resource.bytes});
  }
  std::string manifest = updater::WriteManifest(contents);
  resources.push_back({updater::kManifestType, updater::kManifestName, std::move(manifest)});
  return resources;
}

// A copy of the program beside the target, carrying the resources; the copy
// is removed again when anything fails.
class ProgramCopy {
 public:
  explicit ProgramCopy(const fs::path& target) : path_(target.string() + ".partial") {}
  ~ProgramCopy() {
    std::error_code ignored;
    if (!kept_) fs::remove(path_, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  std::string Make(const std::string& program, const std::vector<StoredResource>& resources) {
    std::error_code error;
    fs::copy_file(program, path_, fs::copy_options::overwrite_existing, error);
    if (error) return program + ": cannot be copied to " + path_.string() + ": " + error.message();
    if (!updater::platform::WriteExecutableResources(path_.string(), resources)) {
      return path_.string() + ": the resources cannot be written";
    }
    return std::string();
  }
  bool Read(std::string& bytes) const {
    std::ifstream file(path_, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return static_cast<bool>(file) || file.eof();
  }
  std::string MoveTo(const fs::path& target) {
    std::error_code error;
    fs::rename(path_, target, error);
    if (error) return target.string() + ": cannot be written: " + error.message();
    kept_ = true;
    return std::string();
  }

 private:
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

std::vector<std::string> BuildUpdater(const BuildRequest& request) {
  PackageContents contents;
  std::vector<std::string> refusals = ReadPackageFolder(request.packageFolder, contents);
  if (!refusals.empty()) return refusals;

  const fs::path output(request.output);
  std::string archive;
  {
    ProgramCopy files(output.parent_path() / "files.exe");
    const std::string failure =
        files.Make(request.selfExtractor,
                   WithManifest({{updater::kExtractedFileType, kClientProgramFile,
                                  std::move(contents.clientProgram)},
                                 {updater::kExtractedFileType, kClientHelpFile,
                                  std::move(contents.clientHelp)}}));
    if (!failure.empty()) return {failure};
    if (!files.Read(archive)) return {request.selfExtractor + ": the archive cannot be read back"};
  }

  ProgramCopy updater(output);
  std::string failure = updater.Make(
      request.updater, WithManifest({
                           {"TEXT", "SCRIPT", std::move(contents.script)},
                           {"EXEFILE", "FILES", std::move(archive)},
                           {"IMAGES", "LOGOTYPE", std::move(contents.logotype)},
                           {"IMAGES", "SUCCESS", std::move(contents.success)},
                           {"IMAGES", "ERRORS", std::move(contents.errors)},
                       }));
  if (failure.empty()) failure = updater.MoveTo(output);
  if (!failure.empty()) return {failure};
  return {};
}

}  // namespace package
