/*
 * Reads the clock, /proc/loadavg and getrusage afresh on each call and keeps no state.
 */
#include "bench/Measures.h"

#include <fstream>

#include <sys/resource.h>

namespace bench {

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string MachineLoad() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  // If the file cannot be read, both strings stay empty and the result is a single space.
  return one + " " + five;
}

double OwnCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace bench
