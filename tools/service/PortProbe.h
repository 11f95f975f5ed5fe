#pragma once

namespace servicetool {

// True when something accepts connections on the port at any address of
// localhost.
bool PortAnswers(int port);

}  // namespace servicetool
