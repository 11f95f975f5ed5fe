#pragma once

// The log line that tells, after a long step, how long it took and how fast
// it went: what an operator planning the next downtime needs.

#include <string>

#include "update/uUpdate.h"

namespace updater {

// "Резервное копирование: 8,213 с, 1073741824 байт (124,7 МБ/с)." The
// rate is left out when the step took no measurable time.
std::string PhaseDurationLine(const PhaseTiming& timing);

}  // namespace updater
