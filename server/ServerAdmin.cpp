#include "server/ServerAdmin.h"

#include <utility>

#include "core/Errors.h"
#include "fbclient/FbClientLibrary.h"
#include "fbclient/StatusVector.h"
#include "server/ServiceRequests.h"
#include "server/uDBConnection.h"

namespace updater {
namespace {

constexpr std::size_t kUserNamesBufferSize = 20480;

// An attachment to the server's service manager, detached on every exit.
class ServiceManager {
 public:
  ServiceManager(const fbclient::FbApi& api, const std::string& name, const std::string& userName,
                 const std::string& password)
      : api_(api) {
    fbclient::ParameterBlock spb;
    BuildServiceAttachBlock(spb, userName, password);
    fbclient::StatusVector status{};
    api_.isc_service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(),
                            &handle_, spb.Length(), spb.Data());
    if (fbclient::HasError(status)) {
      handle_ = 0;
      fbclient::RaiseOnError(api_, status);
    }
  }
  ~ServiceManager() {
    fbclient::StatusVector status{};
    api_.isc_service_detach(status, &handle_);
  }
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  void Start(const fbclient::ParameterBlock& request) {
    fbclient::StatusVector status{};
    api_.isc_service_start(status, &handle_, nullptr, request.Length(), request.Data());
    fbclient::RaiseOnError(api_, status);
  }

 private:
  const fbclient::FbApi& api_;
  isc_svc_handle handle_ = 0;
};

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One entry per attachment: item 53, two length bytes, the name's length
// byte, the name. Anything else ends the list; so does an entry that would
// reach past the buffer.
std::vector<std::string> ReadUserNames(const std::string& result) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < result.size() && static_cast<unsigned char>(result[pos]) == isc_info_user_names) {
    pos += 3;
    if (pos >= result.size()) break;
    const std::size_t length = static_cast<unsigned char>(result[pos++]);
    if (pos + length > result.size()) break;
    names.push_back(result.substr(pos, length));
    pos += length;
  }
  return names;
}

void RunServiceRequest(platform::Env& env, const std::string& clientLibrary,
                       const std::string& database, const std::string& userName,
                       const std::string& password,
                       void (*build)(fbclient::ParameterBlock&, const std::string&),
                       std::uint32_t settleMs) {
  CheckConnectParams(clientLibrary, database, userName, password);
  const TDatabaseParts parts = SplitDatabaseString(database);
  // Built before anything is attached: a request too long for the server
  // fails without touching it.
  fbclient::ParameterBlock request;
  build(request, parts.path);
  // Loaded for this request alone and released after the detach.
  const fbclient::FbClientLibrary library(env.libraries, clientLibrary);
  ServiceManager manager(library.Api(), ServiceManagerName(parts), userName, password);
  manager.Start(request);
  if (settleMs > 0) env.clock.Sleep(settleMs);
}

}  // namespace

void GetAttachedUsers(platform::Env& env, const std::string& clientLibrary,
                      const std::string& database, const std::string& userName,
                      const std::string& password, const std::string& roleName,
                      std::vector<std::string>& users) {
  CheckConnectParams(clientLibrary, database, userName, password);
  UseClientLibrary(clientLibrary);
  TDBConnection connection(env, database, userName, password, roleName);
  connection.Attach();

  const char items[] = {static_cast<char>(isc_info_user_names), static_cast<char>(isc_info_end)};
  std::string result(kUserNamesBufferSize, '\0');
  fbclient::StatusVector status{};
  connection.Api().isc_database_info(status, connection.AttachmentHandle(), sizeof items, items,
                                     static_cast<short>(result.size()), result.data());
  fbclient::RaiseOnError(connection.Api(), status);

  std::vector<std::string> names = ReadUserNames(result);
  for (auto it = names.begin(); it != names.end(); ++it) {
    if (EqualIgnoringCase(*it, userName)) {
      names.erase(it);
      break;
    }
  }
  users = std::move(names);
}

void SetDatabaseShutdown(platform::Env& env, const std::string& clientLibrary,
                         const std::string& database, const std::string& userName,
                         const std::string& password) {
  RunServiceRequest(env, clientLibrary, database, userName, password, BuildShutdownRequest,
                    kShutdownSettleMs);
}

void SetDatabaseOnline(platform::Env& env, const std::string& clientLibrary,
                       const std::string& database, const std::string& userName,
                       const std::string& password) {
  RunServiceRequest(env, clientLibrary, database, userName, password, BuildOnlineRequest, 0);
}

}  // namespace updater
