// velmora-package: builds an updater that carries a package.
//
//   velmora-package <package-folder> <updater> <output>
//
// Writes <output>, a copy of the updater executable <updater> with the
// package of <package-folder> inside (README: the folder's files). The
// client files go into a copy of the self-extractor that lies beside this
// program. Nothing is compiled. A package that cannot work is refused, each
// reason naming its file, and no output is written. Exit code 0 when the
// output was written, 1 when refused or failed, 2 for wrong arguments.

#include <iostream>

#include "core/Path.h"
#include "platform/Env.h"
#include "tools/package/PackageBuilder.h"

namespace {

#ifdef _WIN32
constexpr char kSelfExtractor[] = "velmora-selfextract.exe";
#else
constexpr char kSelfExtractor[] = "velmora-selfextract";
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: velmora-package <package-folder> <updater> <output>\n";
    return 2;
  }
  const package::BuildRequest request{
      argv[1], argv[2],
      updater::JoinPath(updater::platform::DefaultEnv().folders.ExecutableFolder(), kSelfExtractor),
      argv[3]};
  const std::vector<std::string> refusals = package::BuildUpdater(request);
  for (const auto& refusal : refusals) std::cerr << "velmora-package: " << refusal << "\n";
  return refusals.empty() ? 0 : 1;
}
