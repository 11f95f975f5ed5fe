#include "tools/service/PortProbe.h"

#include <netdb.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace servicetool {

// Every address "localhost" has, as the client library tries them: a
// machine whose hosts file gives localhost to ::1 as well has the server
// listen there only.
bool PortAnswers(int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* addresses = nullptr;
  if (getaddrinfo("localhost", std::to_string(port).c_str(), &hints, &addresses) != 0) return false;
  bool connected = false;
  for (const addrinfo* at = addresses; at != nullptr && !connected; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    connected = connect(fd, at->ai_addr, at->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(addresses);
  return connected;
}

}  // namespace servicetool
