/*
 * Holds one attachment to a Firebird service manager for the object's lifetime: the constructor
 * attaches, Start sends a request, AwaitEnd polls until the started service ends, and the
 * destructor detaches. All of them work on the same handle, and a refused attach, start or query
 * raises.
 */
#include "server/ServiceManager.h"

#include <vector>

#include "fbclient/StatusVector.h"
#include "server/ServiceRequests.h"

namespace updater {
namespace {

constexpr std::size_t kQueryBufferSize = 8192;

// Whether an answer to isc_info_svc_line tells that the service ended: an
// empty line that no time-out or pending data explains.
bool ServiceEnded(const fbclient::FbApi& api, const std::vector<char>& answer) {
  bool emptyLine = false;
  bool waiting = false;
  for (std::size_t at = 0; at < answer.size();) {
    const auto tag = static_cast<unsigned char>(answer[at++]);
    if (tag == isc_info_end) break;
    if (tag == isc_info_svc_timeout || tag == isc_info_data_not_ready || tag == isc_info_truncated) {
      // Holds for the whole answer: an empty line followed by a time-out means a quiet service,
      // not an ended one.
      waiting = true;
      continue;
    }
    if (tag != isc_info_svc_line || at + 2 > answer.size()) break;
    const auto length = static_cast<std::size_t>(api.isc_vax_integer(&answer[at], 2));
    at += 2 + length;
    // The last line decides. A line of length bytes 0, 0 and then isc_info_end means ended; length
    // bytes 5, 0 skip five characters and mean it still runs.
    emptyLine = length == 0;
  }
  return emptyLine && !waiting;
}

}  // namespace

ServiceManager::ServiceManager(const fbclient::FbApi& api, const std::string& name,
                               const std::string& userName, const std::string& password)
    : api_(api) {
  fbclient::ParameterBlock spb;
  BuildServiceAttachBlock(spb, userName, password);
  fbclient::StatusVector status{};
  api_.isc_service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &handle_,
                          spb.Length(), spb.Data());
  if (fbclient::HasError(status)) {
    handle_ = 0;
    fbclient::RaiseOnError(api_, status);
  }
}

ServiceManager::~ServiceManager() {
  // The status is dropped, since a destructor must not raise.
  fbclient::StatusVector status{};
  api_.isc_service_detach(status, &handle_);
}

void ServiceManager::Start(const fbclient::ParameterBlock& request) {
  fbclient::StatusVector status{};
  api_.isc_service_start(status, &handle_, nullptr, request.Length(), request.Data());
  fbclient::RaiseOnError(api_, status);
}

// The time-out goes out low byte first, 300 as 44, 1, 0, 0; the upper two bytes are fixed at zero,
// so pollSeconds must stay below 65536.
bool ServiceManager::AwaitEnd(std::uint32_t pollSeconds, const std::function<bool()>& keepGoing) {
  // The query's own items carry two length bytes, unlike a request's.
  const char send[] = {isc_info_svc_timeout,
                       4,
                       0,
                       static_cast<char>(pollSeconds & 0xff),
                       static_cast<char>((pollSeconds >> 8) & 0xff),
                       0,
                       0};
  const char items[] = {isc_info_svc_line};
  std::vector<char> answer(kQueryBufferSize);
  for (;;) {
    // Asked before every query, the first included. False only ends the waiting; no stop request
    // goes to the service.
    if (!keepGoing()) return false;
    fbclient::StatusVector status{};
    api_.isc_service_query(status, &handle_, nullptr, static_cast<unsigned short>(sizeof send), send,
                           static_cast<unsigned short>(sizeof items), items,
                           static_cast<unsigned short>(answer.size()), answer.data());
    fbclient::RaiseOnError(api_, status);
    if (ServiceEnded(api_, answer)) return true;
  }
}

}  // namespace updater
