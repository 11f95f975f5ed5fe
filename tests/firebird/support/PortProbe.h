#pragma once

namespace updater::fbtest {

// True when something accepts connections on the port at any address of
// localhost.
bool PortAnswers(int port);

}  // namespace updater::fbtest
