#pragma once

// An attachment to a server's service manager, detached on every exit, and
// the requests made over it.

#include <cstdint>
#include <functional>
#include <string>

#include "fbclient/FbApi.h"
#include "fbclient/ParameterBlock.h"

namespace updater {

class ServiceManager {
 public:
  // Raises fbclient::DatabaseError with the server's text.
  ServiceManager(const fbclient::FbApi& api, const std::string& name, const std::string& userName,
                 const std::string& password);
  ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  void Start(const fbclient::ParameterBlock& request);

  // Waits for the started service to end, reading what it prints, and
  // asking keepGoing between reads, about every pollSeconds: false stops
  // the wait (the service itself may go on in the server). Raises
  // fbclient::DatabaseError with the server's text when the service
  // failed; returns false when keepGoing stopped the wait.
  bool AwaitEnd(std::uint32_t pollSeconds, const std::function<bool()>& keepGoing);

 private:
  const fbclient::FbApi& api_;
  isc_svc_handle handle_ = 0;
};

}  // namespace updater
