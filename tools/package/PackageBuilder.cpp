#include "tools/package/PackageBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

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

// A new file of a name nobody can guess beside the target, created only
// where no file or link stands: the output folder may be writable by others,
// and a fixed name would let them plant a link the build writes through, or
// a file it takes as its own. -1 with errno when no name could be had.
int CreateUniqueBeside(const fs::path& target, fs::path& created) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".partial-%08x%08x", random(), random());
    created = target;
    created += suffix;
#ifdef _WIN32
    const int fd = _wopen(created.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                          _S_IREAD | _S_IWRITE);
#else
    // O_EXCL never follows a link standing at the name.
    const int fd = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 20));
#ifdef _WIN32
    const int done = _write(fd, bytes.data() + written, chunk);
#else
    const auto done = write(fd, bytes.data() + written, chunk);
    if (done < 0 && errno == EINTR) continue;
#endif
    if (done <= 0) return false;
    written += static_cast<std::size_t>(done);
  }
  return true;
}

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
  explicit ProgramCopy(const fs::path& target) : target_(target) {}
  ~ProgramCopy() {
    std::error_code ignored;
    if (!path_.empty() && !kept_) fs::remove(path_, ignored);
  }
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  std::string Make(const std::string& program, const std::vector<StoredResource>& resources) {
    bool read = false;
    const std::string bytes = ReadWhole(program, read);
    if (!read) return program + ": cannot be read";
    fs::path created;
    const int fd = CreateUniqueBeside(target_, created);
    if (fd < 0) {
      return program + ": cannot be copied beside " + target_.string() + ": " +
             std::generic_category().message(errno);
    }
    path_ = created;
    bool whole = WriteAll(fd, bytes);
#ifdef _WIN32
    whole = _close(fd) == 0 && whole;
#else
    // The copy runs as the program did.
    std::error_code ignored;
    const auto mode = static_cast<mode_t>(fs::status(program, ignored).permissions());
    whole = whole && fchmod(fd, mode & 07777) == 0;
    whole = close(fd) == 0 && whole;
#endif
    if (!whole) return program + ": cannot be copied to " + path_.string();
    if (!updater::platform::WriteExecutableResources(path_.string(), resources)) {
      return path_.string() + ": the resources cannot be written";
    }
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
