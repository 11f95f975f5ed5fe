#pragma once
// What a rehearsal tells: the "rehearsal" object of the JSON report, and
// the lines the console prints at its end.

#include <string>

#include "update/Rehearsal.h"

namespace updater::cli {

std::string RehearsalJson(const RehearsalResult& result);

// The verdict, each failing statement with its line, and the downtime in
// its shares; one line each.
std::string RehearsalSummary(const RehearsalResult& result);

}  // namespace updater::cli
