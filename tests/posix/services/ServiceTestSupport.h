#pragma once

// What the service tests share: a folder laid out as the machine's service
// folders, SysV scripts that keep their state in a file, a stand-in
// systemctl first on PATH (systemd runs on no test machine), and a wait for
// a process's change.

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/posix/services/PosixServiceSettings.h"
#include "tests/support/TempFolder.h"

namespace updater::platform::servicetests {

// Polls until the condition holds, for at most boundMs; whether it held.
inline bool WaitUntil(const std::function<bool()>& condition, int boundMs = 20000) {
  constexpr int kPollMs = 10;
  for (int waited = 0; waited < boundMs; waited += kPollMs) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return condition();
}

// A service's key in a REGEDIT4 file: its command line and its account.
inline std::string ServiceKeyText(const std::string& name, const std::string& imagePath,
                                  const std::string& account = "") {
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  };
  std::string text = "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\" + name +
                     "]\n\"ImagePath\"=\"" + escaped(imagePath) + "\"\n";
  if (!account.empty()) text += "\"ObjectName\"=\"" + escaped(account) + "\"\n";
  return text;
}

// A test's own service folders: "init.d", "run", "log", and a systemd run
// folder that exists only once RunSystemd() made it.
class ServiceFolders {
 public:
  ServiceFolders() {
    mkdir(folder_.In("init.d").c_str(), 0755);
    mkdir(folder_.In("bin").c_str(), 0755);
  }

  PosixServiceSettings Settings() const {
    PosixServiceSettings settings;
    settings.pidFolder = folder_.In("run");
    settings.logFolder = folder_.In("log");
    settings.initScriptFolder = folder_.In("init.d");
    settings.systemdRunFolder = folder_.In("systemd");
    settings.stopWaitMs = 300;
    settings.readyWaitMs = 0;
    return settings;
  }

  // A SysV script of the name that is running while its state file exists;
  // its start fails when failStart is set.
  void AddInitScript(const std::string& name, bool failStart = false) {
    const std::string state = StateFileOf(name);
    const std::string start = failStart ? "exit 1" : "echo running > '" + state + "'";
    const std::string script = folder_.Write(
        "init.d/" + name, "#!/bin/sh\ncase \"$1\" in\n  start) " + start + " ;;\n  stop) rm -f '" + state +
                              "' ;;\n  status) [ -f '" + state + "' ] ;;\n  *) exit 2 ;;\nesac\n");
    chmod(script.c_str(), 0755);
  }
  std::string StateFileOf(const std::string& name) const { return folder_.In(name + ".state"); }

  // Makes systemd's run folder, and puts first on PATH a systemctl that
  // notes each call's words in "systemctl.calls", answers is-active with the
  // word in "unit.state" (exit 0 for "active" only), and exits with the
  // number in "systemctl.exit" (0 when missing) for anything else.
  void RunSystemd() {
    mkdir(folder_.In("systemd").c_str(), 0755);
    const std::string tool = folder_.Write("bin/systemctl",
                                           "#!/bin/sh\necho \"$*\" >> '" + folder_.In("systemctl.calls") +
                                               "'\nif [ \"$1\" = is-active ]; then\n  read word < '" +
                                               folder_.In("unit.state") +
                                               "'\n  echo \"$word\"\n  [ \"$word\" = active ]\n"
                                               "  exit\nfi\nexit $(cat '" +
                                               folder_.In("systemctl.exit") + "' 2>/dev/null || echo 0)\n");
    chmod(tool.c_str(), 0755);
    if (savedPath_.empty()) savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (folder_.In("bin") + ":" + savedPath_).c_str(), 1);
  }
  void SetUnitState(const std::string& word) const { folder_.Write("unit.state", word + "\n"); }
  void SetSystemctlExit(int code) const { folder_.Write("systemctl.exit", std::to_string(code) + "\n"); }
  std::string SystemctlCalls() const {
    std::ifstream in(folder_.In("systemctl.calls"));
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ~ServiceFolders() {
    if (!savedPath_.empty()) setenv("PATH", savedPath_.c_str(), 1);
  }
  ServiceFolders(const ServiceFolders&) = delete;
  ServiceFolders& operator=(const ServiceFolders&) = delete;

  const testsupport::TempFolder& Folder() const { return folder_; }

 private:
  testsupport::TempFolder folder_{"velmora-services-"};
  std::string savedPath_;
};

}  // namespace updater::platform::servicetests
