/*
 * Turns SIGINT, SIGHUP and SIGTERM into a flag that Requested reads, for as long as a watch lives;
 * its destructor puts the earlier handling back. The flag and the saved handlers belong to the
 * whole process, so one watch must end before the next begins.
 */
#include <csignal>
#include <iterator>

#include "platform/StopRequests.h"

namespace updater::platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM};
// This type lets a handler write the flag while ordinary code reads it.
volatile std::sig_atomic_t stopRequested = 0;
struct sigaction previous[std::size(kStopSignals)];

void NoteStopRequest(int) { stopRequested = 1; }

}  // namespace

StopRequestWatch::StopRequestWatch() {
  stopRequested = 0;
  struct sigaction noting {};
  noting.sa_handler = NoteStopRequest;
  // The calls a signal interrupts go on; the operation asks between them.
  noting.sa_flags = SA_RESTART;
  sigemptyset(&noting.sa_mask);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &noting, &previous[i]);
  }
}

StopRequestWatch::~StopRequestWatch() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &previous[i], nullptr);
  }
}

bool StopRequestWatch::Requested() const { return stopRequested != 0; }

}  // namespace updater::platform
