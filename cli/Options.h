#pragma once
// The command line of velmora-update.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace updater::cli {

enum class Command {
  Update,
  Check,
  Rehearse,
  Recover,
  Online,
  Shutdown,
  StartService,
  StopService,
  Version,
  Help
};

// The answer given ahead to the attached-users or server-stop warning.
enum class UsersAnswer { Stop, Proceed };

// What a recovery keeps of an installation that a dead run left whole but
// unconfirmed.
enum class RecoveryAnswer { RestoreBackup, KeepInstalled };

struct Options {
  Command command = Command::Update;
  std::string project = "Velmora";
  std::optional<std::string> passwordFile;  // "-": standard input
  bool yes = false;
  std::optional<UsersAnswer> users;        // none given: ask on a terminal, else stop
  std::optional<RecoveryAnswer> recovery;  // none given: such a recovery is refused
  std::optional<std::string> reportFile;
  std::string programFolder;
};

// Wrong usage; the message says what was wrong.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program name. Raises UsageError.
Options ParseOptions(const std::vector<std::string>& arguments);

// What --help prints.
std::string UsageText();

}  // namespace updater::cli
