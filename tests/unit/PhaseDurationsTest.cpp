// The line a run logs after each long step: its time, its amount and its
// rate, in the operator's number format.
#include <gtest/gtest.h>

#include <vector>

#include "update/PhaseDurations.h"

namespace updater {
namespace {

struct DurationCase {
  PhaseTiming timing;
  const char* line;
};

TEST(PhaseDurations, TimeAmountAndRate) {
  const std::vector<DurationCase> cases = {
      {{ProgressPhase::Backup, 8213, std::uint64_t{1} << 30},
       "Резервное копирование: 8,213 с, 1073741824 байт (124,7 МБ/с)."},
      {{ProgressPhase::Restore, 500, 3u << 20},
       "Восстановление из резервной копии: 0,500 с, 3145728 байт (6,0 МБ/с)."},
      {{ProgressPhase::Script, 12345, 21006},
       "Выполнение скрипта: 12,345 с, операторов: 21006 (1701,6 в секунду)."},
      // Too quick to measure: no rate.
      {{ProgressPhase::Backup, 0, 76}, "Резервное копирование: 0,000 с, 76 байт."},
      {{ProgressPhase::Script, 0, 0}, "Выполнение скрипта: 0,000 с, операторов: 0."},
  };
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(PhaseDurationLine(c.timing), c.line);
  }
}

}  // namespace
}  // namespace updater
