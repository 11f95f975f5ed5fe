#include "server/uFbService.h"

#include "core/Errors.h"
#include "core/Text.h"
#include "sys/uQpxRout.h"

namespace updater {
namespace {

constexpr const char* kOwnServiceKey = "\\SYSTEM\\CurrentControlSet\\Services\\NorvikFireXBirdServer";
constexpr const char* kInstallerKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Firebird 2.0 для ПО ГК \"Норвик\"";
constexpr const char* kStandardServerKey =
    "SYSTEM\\CurrentControlSet\\Services\\FirebirdServerDefaultInstance";
constexpr const char* kCommandLineValue = "ImagePath";
constexpr const char* kPortSwitch = "-p ";
constexpr const char* kDefaultConnectionPrefix = "localhost/3051:";

constexpr const char* kUnknownServerKind = "Тип сервера FB определить не удалось.";
constexpr const char* kDamagedService =
    "Сервис FireBird поврежден или не адаптирован для ПО ГК \"Норвик\". Обновление прервано.";

// Closes an opened registry key on every exit.
class OpenedKey {
 public:
  OpenedKey(platform::Registry& registry, const std::string& key)
      : registry_(registry), handle_(registry.OpenKeyReadOnly(key)) {}
  ~OpenedKey() {
    if (handle_ != platform::kNoHandle) registry_.CloseKey(handle_);
  }
  OpenedKey(const OpenedKey&) = delete;
  OpenedKey& operator=(const OpenedKey&) = delete;

  bool IsOpen() const { return handle_ != platform::kNoHandle; }
  // Empty when the value is missing.
  std::string ReadText(const std::string& name) {
    std::string text;
    if (!registry_.ReadText(handle_, name, text)) text.clear();
    return text;
  }

 private:
  platform::Registry& registry_;
  platform::Handle handle_;
};

// The later test wins: a command line naming both is the classic server.
void RecogniseKind(const std::string& commandLine, const std::string& superExe,
                   const std::string& classicExe, TFBServParams& params) {
  const std::string upper = UpperLatin(commandLine);
  if (upper.find(UpperLatin(superExe)) != std::string::npos) {
    params.ServerKind = "SUPER";
    params.ExeName = superExe;
  }
  if (upper.find(UpperLatin(classicExe)) != std::string::npos) {
    params.ServerKind = "CLASSIC";
    params.ExeName = classicExe;
  }
}

// The command line up to and including the separator that opens the first
// folder marker; empty without one. Quotes around a command line that
// begins with one are dropped first, so that a quoted path (the usual form
// of a path with blanks) gives the folder and not a quote.
std::string RootPathOf(std::string commandLine, const std::string& folderMarker) {
  if (!commandLine.empty() && commandLine.front() == '"') {
    std::erase(commandLine, '"');
  }
  const auto at = commandLine.find(folderMarker);
  if (at == std::string::npos) return {};
  return commandLine.substr(0, at + 1);
}

std::string ConnectionPrefixOf(const std::string& commandLine) {
  const auto at = commandLine.find(kPortSwitch);
  if (at == std::string::npos) return kDefaultConnectionPrefix;
  std::string port = commandLine.substr(at + 2);
  std::size_t first = 0;
  while (first < port.size() && static_cast<unsigned char>(port[first]) <= 32) ++first;
  port.erase(0, first);
  if (const auto blank = port.find(' '); blank != std::string::npos) port.erase(blank);
  return "localhost/" + port + ":";
}

}  // namespace

const TFbServerNames& WindowsServerNames() {
  static const TFbServerNames names{"FBSRVVLMR.EXE", "FB_INET_SRVVLMR.EXE", "FBSERVER.EXE",
                                    "FB_INET_SERVER.EXE", "\\bin\\"};
  return names;
}

// Firebird 3.0 and later run every mode from one binary, "firebird"
// (Debian's /usr/sbin/firebird, /opt/firebird/bin/firebird of Firebird's
// own packages); only Firebird 2.5's Classic server had a name of its own.
const TFbServerNames& LinuxServerNames() {
  static const TFbServerNames names{"fbsrvvlmr", "fb_inet_srvvlmr", "firebird", "fb_inet_server", "/bin/"};
  return names;
}

const TFbServerNames& NativeServerNames() {
#ifdef _WIN32
  return WindowsServerNames();
#else
  return LinuxServerNames();
#endif
}

void DetectFirebirdServer(platform::Env& env, TFBServParams& params, const TFbServerNames& names) {
  params.ServerKind.clear();
  platform::Registry& registry = env.registry;

  if (registry.KeyExists(kOwnServiceKey)) {
    OpenedKey ownService(registry, kOwnServiceKey);
    if (ownService.IsOpen()) {
      params.ServiceName = kOwnServiceName;
      const std::string commandLine = ownService.ReadText(kCommandLineValue);
      RecogniseKind(commandLine, names.ownSuperExe, names.ownClassicExe, params);
      if (params.ServerKind.empty()) throw GeneralError(kUnknownServerKind);
      params.RootPath = RootPathOf(commandLine, names.folderMarker);
      if (params.RootPath.empty() || !env.files.FolderExists(params.RootPath)) {
        throw GeneralError(kDamagedService);
      }
      params.ConnectionPrefix = ConnectionPrefixOf(commandLine);
      return;
    }
  }

  if (!registry.KeyExists(kInstallerKey)) return;
  {
    // Its presence is all that is used.
    OpenedKey installer(registry, kInstallerKey);
    if (!installer.IsOpen()) throw GeneralError(kDamagedService);
  }
  OpenedKey standardServer(registry, kStandardServerKey);
  if (!standardServer.IsOpen()) return;
  // The guardian is stopped and started; the command line is the server's.
  params.ServiceName = kGuardianServiceName;
  const std::string commandLine = standardServer.ReadText(kCommandLineValue);
  RecogniseKind(commandLine, names.standardSuperExe, names.standardClassicExe, params);
  if (params.ServerKind.empty()) throw GeneralError(kUnknownServerKind);
  params.RootPath = RootPathOf(commandLine, names.folderMarker);
  params.ConnectionPrefix = ConnectionPrefixOf(commandLine);
}

void StopFirebirdService(platform::Env& env, TFBServParams params, bool showMessage,
                         const ShowPlainMessage& show) {
  if (!StopServiceByName(env, "", params.ServiceName)) {
    throw GeneralError(
        "Невозможно остановить службу FireBird-сервера. Попробуйте перезагрузить компьютер и "
        "снова запустить приложение.");
  }
  SetDebugPrivilege(env, true);
  const int terminated = TerminateProcessesByName(env, params.ExeName);
  SetDebugPrivilege(env, false);
  if (terminated == 0) {
    throw GeneralError("Не удалось остановить процесс(ы):" + params.ExeName +
                       " классического FB сервера. \rВыполните остановку вручную и повторите "
                       "попытку.");
  }
  if (QueryServiceState(env, "", params.ServiceName) != platform::kServiceStopped) {
    throw GeneralError("Служба FireBird-сервера не остановлена!");
  }
  env.clock.Sleep(kPauseAfterStopMs);
  if (showMessage && show) show("Служба FireBird остановлена.");
}

void StartFirebirdService(platform::Env& env, TFBServParams params, bool showMessage,
                          const ShowPlainMessage& show) {
  try {
    StopFirebirdService(env, params, false);
  } catch (const GeneralError&) {
    // A service that does not stop is tried to be started all the same.
  }
  if (!StartServiceByName(env, "", params.ServiceName)) {
    throw GeneralError(
        "Невозможно запустить службу FireBird-сервера. Попробуйте перезагрузить компьютер и "
        "снова запустить приложение.");
  }
  if (QueryServiceState(env, "", kGuardianServiceName) != platform::kServiceRunning &&
      QueryServiceState(env, "", kOwnServiceName) != platform::kServiceRunning) {
    throw GeneralError("Служба FireBird-сервера не запущена!");
  }
  if (showMessage && show) show("Служба FireBird запущена.");
}

}  // namespace updater
