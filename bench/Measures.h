#pragma once

// What every benchmark prints beside its figures: the machine is shared, so
// each figure comes with the load it was taken under.

#include <chrono>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start);

// The one- and five-minute load averages, as "1.23 0.98".
std::string MachineLoad();

// This process's CPU time so far, user and system.
double OwnCpuSeconds();

long PeakResidentKilobytes();

}  // namespace bench
