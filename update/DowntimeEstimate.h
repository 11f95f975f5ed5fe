#pragma once

// How long an update run would keep the users out, from the database's
// shutdown to its return online, told in its shares: what a rehearsal
// measured on a copy and on this disk, and what the run's own pauses and
// its last journal give.

#include <cstdint>
#include <optional>
#include <string>

#include "update/RunJournal.h"

namespace updater {

// The waits of the last run on the installation, where its journal holds
// them, to the second: the service's stop, pauses and start with the
// server's first answer (from the shutdown's record to the temporary
// tree's), and the return online (from the installed record on).
struct MeasuredWaits {
  std::optional<std::uint64_t> serviceCycleMs;
  std::optional<std::uint64_t> onlineMs;
  std::string when;  // the time of the run's shutdown record
};

MeasuredWaits MeasuredRunWaits(const JournalState& journal);

// Seconds from one journal time ("dd.mm.yyyy hh:nn:ss") to a later one;
// none for a malformed time or a span that runs backwards.
std::optional<std::uint64_t> SecondsBetween(const std::string& from, const std::string& to);

struct EstimateInputs {
  bool clientPart = false;
  std::uint64_t installationBytes = 0;  // what the run backs up
  std::uint64_t clientBytes = 0;        // the client files the run copies
  // A verified copy on this disk, as the backup makes it: its bytes and
  // how long the copy, the flush and the check from the disk took.
  std::uint64_t sampleBytes = 0;
  std::uint64_t sampleMs = 0;
  std::uint64_t scriptMs = 0;  // the script on the copy
  MeasuredWaits waits;
};

struct DowntimeEstimate {
  std::uint64_t shutdownWaitMs = 0;  // the shutdown request's settle wait
  std::uint64_t serviceCycleMs = 0;
  std::string serviceCycleSource;  // where the cycle's figure comes from
  std::uint64_t backupMs = 0;      // the backup with its check
  std::uint64_t scriptMs = 0;
  std::uint64_t clientCopyMs = 0;
  std::uint64_t onlineMs = 0;
  std::uint64_t diskBytesPerSecond = 0;  // of the verified copy; 0 when unmeasured
  std::uint64_t TotalMs() const;
};

DowntimeEstimate EstimateDowntime(const EstimateInputs& inputs);

// "1 min 05 s", "42 s", "0.4 s": how the console and the log tell a span.
std::string DurationText(std::uint64_t milliseconds);

}  // namespace updater
