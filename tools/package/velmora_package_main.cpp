// velmora-package: builds an updater that carries a package.
//
//   velmora-package [signing options] <package-folder> <updater> <output>
//
// Writes <output>, a copy of the updater executable <updater> with the
// package of <package-folder> inside (docs/package.md: the folder's files). The
// client files go into a copy of the self-extractor that lies beside this
// program. Nothing is compiled. A package that cannot work is refused, each
// reason naming its file, and no output is written.
//
// Signing (Windows programs, with osslsigncode from the PATH):
//   --sign-pkcs12 FILE          the certificate and private key
//   --sign-password-file FILE   its password: the first line of FILE
//   --sign-password-env NAME    its password: the environment variable NAME
//   --sign-timestamp-url URL    a time stamp server (none by default)
// The password is never an argument.
//
// Exit code 0 when the output was written, 1 when refused or failed, 2 for
// wrong arguments.

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Path.h"
#include "platform/Env.h"
#include "tools/package/CodeSigning.h"
#include "tools/package/PackageBuilder.h"

namespace {

#ifdef _WIN32
constexpr char kSelfExtractor[] = "velmora-selfextract.exe";
#else
constexpr char kSelfExtractor[] = "velmora-selfextract";
#endif

constexpr char kUsage[] =
    "usage: velmora-package [--sign-pkcs12 FILE (--sign-password-file FILE | --sign-password-env NAME)\n"
    "                       [--sign-timestamp-url URL]] <package-folder> <updater> <output>\n";

struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> positional;
};

// False for an unknown option, one given twice, or one without its value.
bool ParseArguments(int argc, char** argv, Arguments& arguments) {
  static const char* const kOptions[] = {"--sign-pkcs12", "--sign-password-file", "--sign-password-env",
                                         "--sign-timestamp-url"};
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("--", 0) != 0) {
      arguments.positional.push_back(argument);
      continue;
    }
    bool known = false;
    for (const char* option : kOptions) known = known || argument == option;
    if (!known || i + 1 >= argc || arguments.options.count(argument) != 0) return false;
    arguments.options[argument] = argv[++i];
  }
  return true;
}

int Fail(const std::string& reason) {
  std::cerr << "velmora-package: " << reason << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments arguments;
  if (!ParseArguments(argc, argv, arguments) || arguments.positional.size() != 3) {
    std::cerr << kUsage;
    return 2;
  }
  auto& options = arguments.options;
  const bool signing = options.count("--sign-pkcs12") != 0;
  const std::size_t passwords = options.count("--sign-password-file") +
                                options.count("--sign-password-env");
  if (signing ? passwords != 1 : passwords + options.count("--sign-timestamp-url") != 0) {
    std::cerr << "velmora-package: --sign-pkcs12 takes exactly one of --sign-password-file and "
                 "--sign-password-env\n"
              << kUsage;
    return 2;
  }

  auto& env = updater::platform::DefaultEnv();
  std::unique_ptr<package::ProgramSigner> signer;
  if (signing) {
    package::SigningKey key{options["--sign-pkcs12"], std::string(), options["--sign-timestamp-url"]};
    const std::string failure =
        options.count("--sign-password-file") != 0
            ? package::ReadPasswordFile(env.files, options["--sign-password-file"], key.password)
            : package::ReadPasswordVariable(options["--sign-password-env"], key.password);
    if (!failure.empty()) return Fail(failure + "; nothing was written");
    const std::string tool = package::FindSigningTool(env.files);
    if (tool.empty()) {
      return Fail(
          "osslsigncode is not on the PATH (Debian: apt-get install osslsigncode); "
          "nothing was written");
    }
    signer = std::make_unique<package::ProgramSigner>(env, tool, std::move(key));
  }

  const package::BuildRequest request{arguments.positional[0], arguments.positional[1],
                                      updater::JoinPath(env.folders.ExecutableFolder(), kSelfExtractor),
                                      arguments.positional[2], signer.get()};
  const std::vector<std::string> refusals = package::BuildUpdater(request);
  for (const auto& refusal : refusals) std::cerr << "velmora-package: " << refusal << "\n";
  if (!refusals.empty()) return 1;
  if (signer) {
    std::cout << "velmora-package: " << request.output << ": signed with " << signer->Pkcs12() << "\n";
  } else {
    std::cout << "velmora-package: " << request.output
              << ": not signed (no --sign-pkcs12); Windows warns about an unsigned program "
                 "downloaded from the internet\n";
  }
  return 0;
}
