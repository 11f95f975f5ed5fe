/*
 * Turns the argument list into an Options value and holds the usage text that describes it.
 * Parsing is one pass from left to right that fills the Options as it goes. Rules that depend on
 * the whole command line, such as whether the command takes a folder, are checked after the loop,
 * so the order of the arguments does not matter to them. The first mistake found throws a
 * UsageError, so a caller never receives half-filled options.
 */
#include "cli/Options.h"

#include "update/ProfileTable.h"

namespace updater::cli {

namespace {

struct CommandSwitch {
  const char* name;
  Command command;
};

// Command::Update has no entry: it is the default in Options and stays when no switch matches.
// Names are compared whole, so "--check=1" is no command and ends as an unknown option.
constexpr CommandSwitch kCommandSwitches[] = {
    {"--check", Command::Check},
    {"--rehearse", Command::Rehearse},
    {"--recover", Command::Recover},
    {"--online", Command::Online},
    {"--shutdown", Command::Shutdown},
    {"--start-service", Command::StartService},
    {"--stop-service", Command::StopService},
    {"--version", Command::Version},
    {"--help", Command::Help},
};

// The service commands find the server in the registry, not in a folder.
bool NeedsProgramFolder(Command command) {
  // A new command that works on a folder has to be added here, or ParseOptions refuses its folder
  // as surplus.
  return command == Command::Update || command == Command::Check || command == Command::Rehearse ||
         command == Command::Recover || command == Command::Online || command == Command::Shutdown;
}

}  // namespace

// The exit codes, project codes and defaults are written out by hand, so a change to any of them
// has to be repeated in this text.
std::string UsageText() {
  return "usage: velmora-update [options] PROGRAM_FOLDER\n"
         "  --project CODE          profile: Velmora (default), CORVESSA, DUNMIRA, BRANTEL\n"
         "  --password-file FILE    the SYSDBA password, read from the first line of FILE;\n"
         "                          \"-\" reads standard input. Without it, ISC_PASSWORD.\n"
         "  --yes                   answer Yes to the confirmation question\n"
         "  --users stop|proceed    the answer to the attached-users or server-stop warning\n"
         "                          (default: stop)\n"
         "  --check                 change nothing; tell whether an update would start\n"
         "  --rehearse              while users work: the server copies the live database,\n"
         "                          the package's script runs on the copy, and the\n"
         "                          downtime of the update is estimated; nothing else\n"
         "                          changes (exit 0: the script would pass, 1: it would\n"
         "                          fail, 3: no rehearsal could be made)\n"
         "  --recover               recover from an update run that died: restore from its\n"
         "                          backup when live files may have changed, start the\n"
         "                          service, bring the database online\n"
         "  --restore-backup | --keep-installed\n"
         "                          with --recover, when the dead run had installed every\n"
         "                          part but not recorded it: restore the backup (data\n"
         "                          entered since is lost) or keep the installed update\n"
         "  --online | --shutdown   bring the database online, or shut it down\n"
         "  --start-service | --stop-service\n"
         "                          start or stop the Firebird server's service\n"
         "  --report FILE           write a JSON summary of the run to FILE\n"
         "  --version, --help\n"
         "exit codes: 0 done, 1 failed with nothing changed, 2 failed and rolled back,\n"
         "3 needs an administrator (also: an earlier run died; use --recover), 4 refused,\n"
         "64 wrong usage\n";
}

Options ParseOptions(const std::vector<std::string>& arguments) {
  Options options;
  std::optional<std::string> commandSwitch;
  std::optional<std::string> folder;
  // Moves the caller's index onto the value, so the loop's own increment then steps past it. The
  // value is taken as it stands, even with a leading dash: "--report --yes" names a file "--yes".
  const auto valueOf = [&](std::size_t& at) -> const std::string& {
    if (at + 1 >= arguments.size()) throw UsageError(arguments[at] + " needs a value");
    return arguments[++at];
  };
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    bool isCommand = false;
    for (const CommandSwitch& item : kCommandSwitches) {
      if (argument != item.name) continue;
      // Repeating the same switch is allowed; only two different ones clash, as in "--check
      // --online".
      if (commandSwitch && *commandSwitch != argument) {
        throw UsageError(*commandSwitch + " and " + argument + " exclude each other");
      }
      commandSwitch = argument;
      options.command = item.command;
      isCommand = true;
    }
    if (isCommand) continue;
    if (argument == "--project") {
      const std::string& code = valueOf(at);
      // Checked here because Run later dereferences the result of the same lookup without a test.
      if (!FindProject(code)) throw UsageError("unknown project " + code);
      options.project = code;
    } else if (argument == "--password-file") {
      // Only the exact option gets here. "--password-file=x" falls through to the "--password"
      // prefix test below and is refused without being printed.
      options.passwordFile = valueOf(at);
    } else if (argument == "--yes") {
      options.yes = true;
    } else if (argument == "--users") {
      const std::string& answer = valueOf(at);
      if (answer == "stop") {
        options.users = UsersAnswer::Stop;
      } else if (answer == "proceed") {
        options.users = UsersAnswer::Proceed;
      } else {
        throw UsageError("--users takes stop or proceed, not " + answer);
      }
    } else if (argument == "--restore-backup" || argument == "--keep-installed") {
      const RecoveryAnswer answer = argument == "--restore-backup" ? RecoveryAnswer::RestoreBackup
                                                                   : RecoveryAnswer::KeepInstalled;
      if (options.recovery && *options.recovery != answer) {
        throw UsageError("--restore-backup and --keep-installed exclude each other");
      }
      options.recovery = answer;
    } else if (argument == "--report") {
      options.reportFile = valueOf(at);
    } else if (argument.starts_with("--password")) {
      // Whatever follows may be the password itself: it is not repeated.
      throw UsageError("the password is never an argument: use --password-file or ISC_PASSWORD");
    } else if (argument.size() > 1 && argument[0] == '-') {
      // Only the option's name: a value glued on with "=" stays unprinted.
      throw UsageError("unknown option " + argument.substr(0, argument.find('=')));
    } else if (folder) {
      throw UsageError("one program folder only");
    } else {
      // A lone "-" and an empty argument also count as the folder; the empty one is refused below
      // when the command needs a folder.
      folder = argument;
    }
  }
  // Waits for the end of the loop so that "--keep-installed --recover" works as well as the
  // reverse order.
  if (options.recovery && options.command != Command::Recover) {
    throw UsageError("--restore-backup and --keep-installed go with --recover only");
  }
  // These two ignore a folder instead of refusing it.
  const bool informational = options.command == Command::Version || options.command == Command::Help;
  if (NeedsProgramFolder(options.command)) {
    if (!folder || folder->empty()) throw UsageError("the program folder is missing");
    options.programFolder = *folder;
  } else if (folder && !informational) {
    // commandSwitch is set here: the one command without a switch is Update, which needs a folder
    // and took the branch above.
    throw UsageError(*commandSwitch + " takes no program folder");
  }
  return options;
}

}  // namespace updater::cli
