// velmora-update: the unattended updater, a console front end over the
// same engine as the window. See UsageText() and docs/console.md.
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/ConsoleHost.h"
#include "cli/ExitCodes.h"
#include "cli/Options.h"
#include "cli/Password.h"
#include "cli/RehearsalReport.h"
#include "cli/RunReport.h"
#include "core/Errors.h"
#include "core/SecretText.h"
#include "core/Utf8Locale.h"
#include "log/ErrorHook.h"
#include "platform/ProcessHardening.h"
#include "platform/StopRequests.h"
#include "scriptexec/StatementSplitter.h"
#include "update/PackageResources.h"
#include "update/ProfileTable.h"
#include "update/Rehearsal.h"
#include "update/RunOutcome.h"
#include "update/ServiceCommands.h"
#include "update/UpdateCheck.h"
#include "update/uUpdate.h"

namespace updater::cli {
namespace {

// There is no default case, so a compiler can warn when a new Command is not named here. The final
// return serves only values outside the enumeration.
const char* CommandName(Command command) {
  switch (command) {
    case Command::Update: return "update";
    case Command::Check: return "check";
    case Command::Rehearse: return "rehearse";
    case Command::Recover: return "recover";
    case Command::Online: return "online";
    case Command::Shutdown: return "shutdown";
    case Command::StartService: return "start-service";
    case Command::StopService: return "stop-service";
    case Command::Version: return "version";
    case Command::Help: return "help";
  }
  return "";
}

// The same exit code reads differently by command: kExitNothingChanged is "would fail" for a
// rehearsal, "not ready" for a check and "failed, nothing changed" otherwise. The rehearsal is
// settled first because its remaining codes all mean that none was made.
std::string OutcomeText(Command command, ExitCode code) {
  if (command == Command::Rehearse) {
    return code == kExitDone ? "would pass" : code == kExitNothingChanged ? "would fail" : "not rehearsed";
  }
  switch (code) {
    case kExitDone:
      return command == Command::Update ? "updated" : command == Command::Check ? "ready" : "done";
    case kExitNothingChanged: return command == Command::Check ? "not ready" : "failed, nothing changed";
    case kExitRolledBack: return "failed, rolled back";
    case kExitNeedsAdmin: return "needs an administrator";
    case kExitRefused: return "refused";
    case kExitUsage: return "wrong usage";
  }
  return "";
}

// Counts the statements by splitting the package's script again. A script that cannot be loaded or
// split gives nullopt, which the report shows as null, so this count cannot spoil a report at the
// end of a run.
std::optional<int> ScriptStatements(platform::Env& env) {
  try {
    return static_cast<int>(
        scriptexec::SplitScript(LoadTextResource(env, "script", "TEXT")).statements.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void PrintFindings(const CheckResult& result, RunReport& report) {
  for (const CheckFinding& finding : result.findings) {
    const std::string line = std::string(finding.passed ? "[ok] " : "[no] ") + finding.subject + ": " +
                             finding.text;
    // Passed findings go to standard output and failed ones to standard error. Both are also kept
    // in the report, in the order of the checks.
    WriteToConsole(finding.passed ? ConsoleStream::Output : ConsoleStream::Error, ConsoleLines(line));
    report.messages.push_back(line);
  }
  WriteToConsole(ConsoleStream::Output,
                 result.Ready() ? "The update can start.\n" : "The update would not start.\n");
}

// Runs one command from the arguments to the exit code. The stages depend on each other: options,
// then the host, then the engine that talks through it, then the command, whose end decides the
// exit code, and last the report, which includes that code. Wrong usage, --help, --version and a
// host that cannot be built return early and write no report.
int Run(const std::vector<std::string>& arguments) {
  UseUtf8Locale();
  Options options;
  try {
    options = ParseOptions(arguments);
  } catch (const UsageError& error) {
    WriteToConsole(ConsoleStream::Error,
                   std::string("velmora-update: ") + error.what() + "\n" + UsageText());
    return kExitUsage;
  }
  if (options.command == Command::Help) {
    WriteToConsole(ConsoleStream::Output, UsageText());
    return kExitDone;
  }
  if (options.command == Command::Version) {
    WriteToConsole(ConsoleStream::Output, "velmora-update " VELMORA_UPDATE_VERSION "\n");
    return kExitDone;
  }

  platform::Env& env = platform::DefaultEnv();
  // The dereference relies on ParseOptions having looked up a given code, and on the default code
  // being in the table.
  const ProfileValues profile = ProfileValuesOf(*FindProject(options.project));
  // Standard input that brings the password answers no question.
  const bool passwordOnInput = options.passwordFile && *options.passwordFile == "-";
  // The last value says whether a question can be put to the user: only when input is a terminal
  // that is not already used for the password.
  const AnswerRules rules{options.yes, options.users, IsTerminal(ConsoleStream::Input) && !passwordOnInput};
  std::optional<ConsoleHost> host;
  try {
    // Built inside a try because its constructor may throw. No command has started by then, hence
    // the exit code for nothing changed.
    host.emplace(env, profile, rules, IsTerminal(ConsoleStream::Error));
  } catch (const std::exception& error) {
    WriteToConsole(ConsoleStream::Error, ConsoleLines(error.what()));
    return kExitNothingChanged;
  }

  RunReport report;
  report.command = CommandName(options.command);
  report.programFolder = options.programFolder;
  report.started = std::chrono::system_clock::now();
  UpdateEngine engine(env, *host);
  std::string password;
  // Holds for a command that simply returns; the handlers below overwrite it.
  RunEnd end = RunEnd::Returned;
  bool interrupted = false;
  std::optional<CheckResult> check;
  std::optional<RehearsalResult> rehearsal;
  try {
    // Starting or stopping the service takes no password, so an unreadable password file cannot
    // hinder it. For the others the reading happens inside the try, and its errors end like those
    // of the command itself.
    const bool needsPassword = options.command != Command::StartService &&
                               options.command != Command::StopService;
    if (needsPassword) password = ReadPassword(options, env.files);
    switch (options.command) {
      case Command::Update: engine.RunUpdate(options.programFolder, password); break;
      case Command::Check:
        // An empty optional compares unequal to Proceed, so no answer counts as not letting users
        // be cut off.
        check = RunUpdateCheck(env, engine, profile, options.programFolder, password,
                               options.users == UsersAnswer::Proceed);
        PrintFindings(*check, report);
        break;
      case Command::Rehearse: {
        // A stop request ends the rehearsal with its copy removed.
        const platform::StopRequestWatch stopRequests;
        // The callback returns true to go on and false once a stop was requested. The watch lives
        // until the end of this block, longer than the call that uses it.
        rehearsal = RehearseUpdate(env, engine, *host, options.programFolder, password,
                                   [&] { return !stopRequests.Requested(); });
        const std::string summary = RehearsalSummary(*rehearsal);
        WriteToConsole(rehearsal->Made() ? ConsoleStream::Output : ConsoleStream::Error,
                       ConsoleLines(summary));
        // Set only when no rehearsal was made. A script that would fail is a valid result and
        // shows up in the rehearsal object, not as the run's error.
        if (!rehearsal->Made()) report.error = rehearsal->problem;
        break;
      }
      case Command::Recover: {
        // Without a choice given ahead, a whole but unconfirmed installation
        // is refused with both choices named: a console cannot ask safely.
        RecoveryChoice choice = RecoveryChoice::Refuse;
        if (options.recovery) {
          choice = *options.recovery == RecoveryAnswer::RestoreBackup ? RecoveryChoice::RestoreBackup
                                                                      : RecoveryChoice::KeepInstalled;
        }
        engine.RecoverInterruptedRun(options.programFolder, password, choice);
        break;
      }
      case Command::Online: engine.RunOnlineCommand(options.programFolder, password); break;
      case Command::Shutdown: engine.RunShutdownCommand(options.programFolder, password); break;
      case Command::StartService:
      case Command::StopService: {
        const ShowPlainMessage show = [&](const std::string& text) {
          WriteToConsole(ConsoleStream::Output, ConsoleLines(text));
        };
        // The service commands return the server kind themselves; for other commands it is filled
        // in from the engine when the report is written.
        report.serverKind = RunServiceCommand(env, engine,
                                              options.command == Command::StartService
                                                  ? ServiceCommand::Start
                                                  : ServiceCommand::Stop,
                                              show)
                                .ServerKind;
        break;
      }
      case Command::Version:
      // Both have returned before this point; they are listed to keep the switch complete.
      case Command::Help: break;
    }
  } catch (const InterruptedRunError& error) {
    // Nothing may run on the installation before the recovery.
    end = RunEnd::Failed;
    // Takes precedence over the command when the exit code is chosen, so an update stopped by an
    // earlier dead run asks for an administrator and leaves report.result unset.
    interrupted = true;
    report.error = error.what();
    HandleUnhandledError(error, *host);
  } catch (const AbortError&) {
    end = RunEnd::Aborted;
    WriteToConsole(ConsoleStream::Error, "velmora-update: refused; nothing was changed.\n");
  } catch (const std::exception& error) {
    end = RunEnd::Failed;
    report.error = error.what();
    HandleUnhandledError(error, *host);
  }
  // Stands behind the handlers so that it runs after a normal end and after each exception caught
  // above. Nothing further down needs the password.
  WipeText(password);

  ExitCode code = kExitDone;
  // The order of these tests matters. The check and the rehearsal are recognised by their results,
  // not by the command: if one of them threw, its optional is still empty and the last branch
  // derives the code from end.
  if (interrupted) {
    code = kExitNeedsAdmin;
  } else if (options.command == Command::Recover) {
    // A recovery that failed leaves the installation to an administrator.
    code = end == RunEnd::Returned ? kExitDone : kExitNeedsAdmin;
  } else if (options.command == Command::Update) {
    // An update that returned is not necessarily one that succeeded, so its outcome is drawn from
    // both the way it ended and what the engine recorded about the run.
    const RunOutcome outcome = OutcomeOf(end, engine.LastRun());
    code = UpdateExitCode(outcome);
    report.result = OutcomeName(outcome);
  } else if (check) {
    code = check->Ready() ? kExitDone : kExitNothingChanged;
  } else if (rehearsal) {
    code = RehearsalExitCode(rehearsal->Made(), rehearsal->scriptPassed);
  } else {
    code = CommandExitCode(end);
  }

  if (options.reportFile) {
    const RunVariables& vars = engine.Variables();
    // Taken before the fields below are gathered, so the time spent on the report does not count
    // towards the last step.
    report.ended = std::chrono::system_clock::now();
    report.exitCode = code;
    report.outcome = OutcomeText(options.command, code);
    report.clientPartFound = vars.ClientPartFound;
    report.serverPartFound = vars.ServerPartFound;
    // Keeps the kind that a service command has already stored.
    if (report.serverKind.empty()) report.serverKind = engine.ServerParams().ServerKind;
    // The check reads the attached users itself and brings them in its result; other commands
    // leave them in the engine's last run.
    if (check) {
      report.serverMode = check->serverMode;
      report.attachedUsers = check->attachedUsers;
    } else {
      report.attachedUsers = engine.LastRun().attachedUsers;
    }
    // A path in OldPath does not prove there is a backup, so it is reported only if the folder
    // exists at the end of the run.
    if (!vars.OldPath.empty() && env.files.FolderExists(vars.OldPath)) {
      report.backupFolder = vars.OldPath;
    }
    if (vars.ServerPartFound) report.scriptStatements = ScriptStatements(env);
    report.scriptRun = engine.LastRun().scriptStarted;
    report.logComplete = !engine.LastRun().logFailed;
    // Left unset when the script never started, so that null can be told from a script that
    // started and completed 0 statements.
    if (engine.LastRun().scriptStarted) report.statementsRun = engine.LastRun().statementsRun;
    report.failedStatements = engine.LastRun().failedStatements;
    report.phases = engine.LastRun().phases;
    report.rehearsal = rehearsal;
    report.steps = host->Messages();
    std::vector<std::string> messages;
    // Puts the host's log entries first and the check's findings after them. The list is built
    // apart because report.messages already holds the findings.
    for (const LoggedMessage& message : host->Messages()) messages.push_back(message.text);
    messages.insert(messages.end(), report.messages.begin(), report.messages.end());
    report.messages = messages;
    // A report that cannot be written is announced on standard error but does not change the exit
    // code, which still tells how the command went.
    if (!env.files.WriteFile(env.files.FullPath(*options.reportFile), ReportJson(report))) {
      WriteToConsole(ConsoleStream::Error, "velmora-update: cannot write the report " +
                                               *options.reportFile + ": " + env.files.LastError().text +
                                               "\n");
    }
  }
  return code;
}

}  // namespace
}  // namespace updater::cli

int main(int argc, char** argv) {
  // Comes first, ahead of reading the arguments and, inside Run, the password.
  updater::platform::HardenProcess();
  return updater::cli::Run(updater::cli::CommandLineArguments(argc, argv));
}
