#pragma once

namespace updater::fbtest {

// True when something accepts connections on the port on localhost.
bool PortAnswers(int port);

}  // namespace updater::fbtest
