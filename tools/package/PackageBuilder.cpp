/*
 * Builds the updater program from a package folder and two ready-made programs. The client program
 * and its help go as resources into a copy of the self-extractor, and that finished archive
 * becomes a resource of a copy of the updater, next to the script and pictures. Each copy is made
 * under a temporary name beside the output and, given a signer, signed. Only the finished updater
 * is renamed to the output path.
 */
#include "tools/package/PackageBuilder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/ExecutableResources.h"
#include "tools/package/CodeSigning.h"
#include "tools/package/ExclusiveFile.h"
#include "tools/package/PackageFolder.h"
#include "update/PackageIntegrity.h"
#include "update/PackageManifest.h"

namespace package {
namespace {

namespace fs = std::filesystem;
using updater::platform::StoredResource;

// The resources with a manifest of them added.
std::vector<StoredResource> WithManifest(std::vector<StoredResource> resources) {
  // The manifest is computed before it joins the list, so it does not cover itself.
  std::vector<updater::ResourceContent> contents;
  for (const auto& resource : resources) {
    contents.push_back({resource.type, resource.name, resource.bytes});
  }
  std::string manifest = updater::WriteManifest(contents);
  resources.push_back({updater::kManifestType, updater::kManifestName, std::move(manifest)});
  return resources;
}

// An empty file counts as read, so callers have to go by the flag and not by whether bytes came
// back.
std::string ReadWhole(const std::string& path, bool& read) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  read = file.is_open() && (static_cast<bool>(file) || file.eof());
  return bytes;
}

// A copy of the program beside the target, carrying the resources; the copy
// is removed again when anything fails.
class ProgramCopy {
 public:
  // The target only decides the folder and the start of the temporary name; nothing is written to
  // it before MoveTo.
  explicit ProgramCopy(const fs::path& target) : target_(target) {}
  ~ProgramCopy() {
    std::error_code ignored;
    if (!path_.empty() && !kept_) fs::remove(path_, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  std::string Make(const std::string& program, const std::vector<StoredResource>& resources,
                   ProgramSigner* signer) {
    bool read = false;
    const std::string bytes = ReadWhole(program, read);
    if (!read) return program + ": cannot be read";
    fs::path created;
    const int fd = CreateUniqueBeside(target_, created);
    if (fd < 0) {
      return program + ": cannot be copied beside " + target_.string() + ": " +
             std::generic_category().message(errno);
    }
    // Set as soon as the file exists, so that the destructor removes it if any later step fails.
    path_ = created;
    bool whole = WriteAll(fd, bytes);
#ifndef _WIN32
    // The copy runs as the program did.
    std::error_code ignored;
    // CreateUniqueBeside gives the file mode 0600, which nobody could run. A program of mode 0755
    // gets a copy of mode 0755.
    const auto mode = static_cast<mode_t>(fs::status(program, ignored).permissions());
    whole = whole && fchmod(fd, mode & 07777) == 0;
#endif
    // Closed whether or not the writing worked, and before the resources are added, since that
    // step opens the file by its path.
    whole = CloseFile(fd) && whole;
    if (!whole) return program + ": cannot be copied to " + path_.string();
    if (!updater::platform::WriteExecutableResources(path_.string(), resources)) {
      return path_.string() + ": the resources cannot be written";
    }
    // Signed last: a resource written after the signature would break it.
    if (signer != nullptr) return signer->Sign(path_.string());
    return std::string();
  }
  bool Read(std::string& bytes) const {
    bool read = false;
    bytes = ReadWhole(path_.string(), read);
    return read;
  }
  // A link or file at the target is replaced, never written through.
  std::string MoveTo(const fs::path& target) {
    std::error_code error;
    // The copy lies in the target's own folder, so the rename stays within one directory. If it
    // fails, kept_ remains false and the destructor removes the copy.
    fs::rename(path_, target, error);
    if (error) return target.string() + ": cannot be written: " + error.message();
    kept_ = true;
    return std::string();
  }

 private:
  fs::path target_;
  fs::path path_;
  bool kept_ = false;
};

}  // namespace

// Returns an empty list on success. Reading the folder may give several refusals at once, while a
// later failure gives exactly one. The contents are moved out piece by piece, so each can be used
// only once.
std::vector<std::string> BuildUpdater(const BuildRequest& request) {
  PackageContents contents;
  std::vector<std::string> refusals = ReadPackageFolder(request.packageFolder, contents);
  if (!refusals.empty()) return refusals;

  const fs::path output(request.output);
  std::string archive;
  {
    // The name is only a base: the file on disk is "files.exe" with a random ending. It is never
    // moved into place, so it disappears at the end of this block, after its bytes were read into
    // archive.
    ProgramCopy files(output.parent_path() / "files.exe");
    const std::string failure = files.Make(
        request.selfExtractor,
        WithManifest({{updater::kExtractedFileType, kClientProgramFile, std::move(contents.clientProgram)},
                      {updater::kExtractedFileType, kClientHelpFile, std::move(contents.clientHelp)}}),
        request.signer);
    if (!failure.empty()) return {failure};
    // Read back after Make, so the bytes include the resources, the manifest and any signature.
    if (!files.Read(archive)) return {request.selfExtractor + ": the archive cannot be read back"};
  }

  ProgramCopy updater(output);
  // The archive has to be complete by now, because the updater's manifest and signature are both
  // made over these resources.
  std::string failure = updater.Make(request.updater,
                                     WithManifest({
                                         {"TEXT", "SCRIPT", std::move(contents.script)},
                                         {"EXEFILE", "FILES", std::move(archive)},
                                         {"IMAGES", "LOGOTYPE", std::move(contents.logotype)},
                                         {"IMAGES", "SUCCESS", std::move(contents.success)},
                                         {"IMAGES", "ERRORS", std::move(contents.errors)},
                                     }),
                                     request.signer);
  // An output that already exists stays untouched unless Make succeeded.
  if (failure.empty()) failure = updater.MoveTo(output);
  if (!failure.empty()) return {failure};
  return {};
}

}  // namespace package
