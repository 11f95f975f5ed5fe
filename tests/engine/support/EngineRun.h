#pragma once

// One update run or mode command over a simulated installation, and how it
// ended.

#include <functional>
#include <string>

#include "core/Errors.h"
#include "platform/sim/SimMachine.h"
#include "tests/engine/support/RecordingHost.h"
#include "tests/engine/support/SimInstallation.h"
#include "update/RunJournal.h"
#include "update/RunOutcome.h"
#include "update/uUpdate.h"

namespace updater::test {

struct RunResult {
  RunEnd end = RunEnd::Returned;
  std::string message;  // of a Failed run
};

// How the call ended.
inline RunResult Attempt(const std::function<void()>& call) {
  try {
    call();
    return {};
  } catch (const AbortError&) {
    return {RunEnd::Aborted, ""};
  } catch (const GeneralError& error) {
    return {RunEnd::Failed, error.Message()};
  }
}

// A machine with an installation on it and the engine's host.
class EngineBench {
 public:
  // The installation is laid out directly on disk: it makes no platform
  // call that a sweep would count.
  explicit EngineBench(platform::sim::SimMachine& machine, const InstallationParts& parts = {})
      : machine_(machine), installation_(machine, parts), engine_(machine.env(), host_) {}

  platform::sim::SimMachine& machine() { return machine_; }
  SimInstallation& installation() { return installation_; }
  SimFirebird& firebird() { return installation_.firebird(); }
  RecordingHost& host() { return host_; }
  UpdateEngine& engine() { return engine_; }
  // How the last update ended, as the window and the console read it.
  RunOutcome Outcome(const RunResult& result) const { return OutcomeOf(result.end, engine_.LastRun()); }
  // The run journal beside the installation's program folder.
  std::string JournalPath() {
    auto& env = machine_.env();
    return RunJournalPath(env, env.files.FullPath(installation_.ProgramFolder()));
  }

  template <typename Call>
  RunResult Run(Call call) {
    return Attempt(call);
  }
  RunResult Update(const std::string& password = kSimPassword) {
    return Run([&] { engine_.RunUpdate(installation_.ProgramFolder(), password); });
  }
  RunResult Online() {
    return Run([&] { engine_.RunOnlineCommand(installation_.ProgramFolder(), kSimPassword); });
  }
  RunResult Shutdown() {
    return Run([&] { engine_.RunShutdownCommand(installation_.ProgramFolder(), kSimPassword); });
  }

 private:
  platform::sim::SimMachine& machine_;
  SimInstallation installation_;
  RecordingHost host_;
  UpdateEngine engine_;
};

}  // namespace updater::test
