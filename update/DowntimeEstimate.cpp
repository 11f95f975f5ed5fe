/*
 * Predicts how long an update keeps the database unavailable, as a sum of separately estimated
 * parts. MeasuredRunWaits takes waits from the phase times of a journal, and EstimateDowntime
 * reads such waits from its inputs, scales the copying from a timed sample and adds the remaining
 * parts. A wait that could not be measured travels as nullopt until EstimateDowntime puts a
 * substitute in its place.
 */
#include "update/DowntimeEstimate.h"

#include <cstdio>

#include "server/ServerAdmin.h"
#include "server/uFbService.h"

namespace updater {
namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the end of its year. For 1970-01-01 the
  // year becomes 1969, the era 4, the day of the year 306 and the day of the era 135080; 4 *
  // 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

std::optional<std::int64_t> SecondsOf(const std::string& time) {
  unsigned day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  // The final %c matches only if something follows the seconds, so a count of exactly 6 means that
  // the text ended there. The accepted form is "05.03.2024 14:07:09", 19 characters.
  if (time.size() != 19 || std::sscanf(time.c_str(), "%2u.%2u.%4u %2u:%2u:%2u%c", &day, &month, &year,
                                       &hour, &minute, &second, &end) != 6) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

const std::string* TimeOf(const JournalState& journal, RunPhase phase) {
  // The first record of the phase counts if the journal holds several.
  for (const JournalRecord& record : journal.records) {
    if (record.phase == phase) return &record.time;
  }
  return nullptr;
}

std::optional<std::uint64_t> MillisecondsBetween(const JournalState& journal, RunPhase from, RunPhase to) {
  const std::string* begin = TimeOf(journal, from);
  const std::string* end = TimeOf(journal, to);
  if (!begin || !end) return std::nullopt;
  const auto seconds = SecondsBetween(*begin, *end);
  if (!seconds) return std::nullopt;
  // Journal times have whole seconds, so the result is a multiple of 1000.
  return *seconds * 1000;
}

// The part of a span that bytes take at the sample's pace.
std::uint64_t AtSamplePace(std::uint64_t bytes, const EstimateInputs& inputs) {
  if (inputs.sampleBytes == 0) return 0;
  // The product is formed in double, where it cannot wrap as a 64-bit integer could. With a sample
  // of 250000 bytes in 100 ms, 1000000 bytes take 400 ms.
  return static_cast<std::uint64_t>(static_cast<double>(bytes) * inputs.sampleMs / inputs.sampleBytes);
}

}  // namespace

std::optional<std::uint64_t> SecondsBetween(const std::string& from, const std::string& to) {
  const auto begin = SecondsOf(from);
  const auto end = SecondsOf(to);
  // Equal times give 0, which is a measurement; nullopt is kept for unreadable times and for a
  // clock that went backwards.
  if (!begin || !end || *end < *begin) return std::nullopt;
  return static_cast<std::uint64_t>(*end - *begin);
}

MeasuredWaits MeasuredRunWaits(const JournalState& journal) {
  MeasuredWaits waits;
  waits.serviceCycleMs = MillisecondsBetween(journal, RunPhase::DatabaseShutDown,
                                             RunPhase::TemporaryTreeMade);
  waits.onlineMs = MillisecondsBetween(journal, RunPhase::Installed, RunPhase::DatabaseOnline);
  if (const std::string* shutdown = TimeOf(journal, RunPhase::DatabaseShutDown)) {
    waits.when = *shutdown;
  }
  return waits;
}

std::uint64_t DowntimeEstimate::TotalMs() const {
  return shutdownWaitMs + serviceCycleMs + backupMs + scriptMs + clientCopyMs + onlineMs;
}

DowntimeEstimate EstimateDowntime(const EstimateInputs& inputs) {
  DowntimeEstimate estimate;
  estimate.shutdownWaitMs = kShutdownSettleMs;
  if (inputs.waits.serviceCycleMs) {
    estimate.serviceCycleMs = *inputs.waits.serviceCycleMs;
    estimate.serviceCycleSource = "measured by the run of " + inputs.waits.when;
  } else {
    // Each stop pauses after it, the one inside the start too.
    estimate.serviceCycleMs = 2 * std::uint64_t{kPauseAfterStopMs};
    estimate.serviceCycleSource =
        "the run's two pauses after the service's stops alone: no run on this installation has "
        "measured the stop and the start yet";
  }
  estimate.backupMs = AtSamplePace(inputs.installationBytes, inputs);
  estimate.scriptMs = inputs.scriptMs;
  if (inputs.clientPart) estimate.clientCopyMs = AtSamplePace(inputs.clientBytes, inputs);
  // An unmeasured wait adds nothing to the total, and unlike the service cycle it leaves no note
  // of that here.
  estimate.onlineMs = inputs.waits.onlineMs.value_or(0);
  if (inputs.sampleMs > 0) {
    // Multiplying before dividing keeps the fraction of a second: 250000 bytes in 100 ms give
    // 2500000 bytes per second.
    estimate.diskBytesPerSecond = inputs.sampleBytes * 1000 / inputs.sampleMs;
  }
  return estimate;
}

std::string DurationText(std::uint64_t milliseconds) {
  char text[32];
  if (milliseconds < 10000) {
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000);
  } else if (milliseconds < 60000) {
    std::snprintf(text, sizeof text, "%llu s",
                  static_cast<unsigned long long>((milliseconds + 500) / 1000));
  } else {
    // Rounding comes before the split into minutes, so the seconds part stays below 60: 119600 ms
    // becomes 120 s and prints as "2 min 00 s".
    const std::uint64_t seconds = (milliseconds + 500) / 1000;
    std::snprintf(text, sizeof text, "%llu min %02llu s", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace updater
