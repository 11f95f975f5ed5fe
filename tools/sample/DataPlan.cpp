/*
 * Decides, from a fixed seed, which keys of the reference tables the update deletes, updates and
 * inserts, and which existing keys other rows may refer to. BuildPlan first lists every key as
 * stable, then works through the counts, picking keys with Choose. All picks draw on one random
 * sequence, so changing a count or the order of the entries can change the keys of later tables.
 * TheDataPlan builds the plan on its first call and returns the same one from then on.
 */
#include "tools/sample/DataPlan.h"

#include <algorithm>
#include <stdexcept>

#include "tools/sample/Schema.h"

namespace sample {
namespace {

struct Counts {
  const char* table;
  int deletes;
  int updates;
  int inserts;
  long long generatorValue;
  std::vector<std::string> updatedColumns;
  bool updatesAfterInserts;
};

// Choose `count` numbers of [low, high] in ascending order (selection sampling).
std::vector<long long> Choose(SampleRandom& random, long long low, long long high, int count) {
  if (count > high - low + 1) throw std::logic_error("key range too small");
  std::vector<long long> chosen;
  long long left = high - low + 1;
  int needed = count;
  for (long long key = low; key <= high && needed > 0; ++key, --left) {
    // Takes a key with the chance needed / left. Once as many are needed as are left, all the rest
    // are taken, so exactly count come out: with two needed from 1 to 4, skipping 1 and 2 forces 3
    // and 4.
    if (random.Between(1, left) <= needed) {
      chosen.push_back(key);
      --needed;
    }
  }
  return chosen;
}

DataPlan BuildPlan() {
  const Counts counts[] = {
      {"SECTIONS", 0, 42, 10, 1191, {"NAME", "SORT_ORDER"}, false},
      {"CLASSES", 0, 61, 59, 1195, {"NAME", "DESCRIPTION"}, false},
      {"SECTION_CLASS", 3, 0, 61, 1592, {}, false},
      {"LOGIC_CONDITIONS", 0, 0, 3, 0, {}, false},
      {"EMPLOY", 524, 0, 14779, 40105, {}, false},
      {"PARAM_DATA", 0, 5, 195, 0, {"STR_VALUE", "NUM_VALUE"}, false},
      {"MOMENT_DATA", 0, 0, 16, 2180, {}, false},
      {"MOMENT_DATA_ITEMS", 0, 0, 48, 2612, {}, false},
      {"REELING_PARAMS", 0, 10, 173, 2311, {"TURNS", "SPEED", "NOTE"}, false},
      {"PARTS", 0, 2371, 771, 6211, {"NAME", "WEIGHT"}, true},
      {"STANDARD_SIZES", 538, 0, 703, 4766, {}, false},
      {"HELP_MESSAGES", 0, 0, 1, 0, {}, false},
  };
  SampleRandom random(0x7E1A0A7A);
  DataPlan plan;
  for (const auto& table : VelmoraTables()) {
    std::vector<long long> keys;
    for (int i = 0; i < table.rows; ++i) keys.push_back(table.firstKey + i);
    plan.stableKeys[table.name] = keys;
  }
  for (const auto& c : counts) {
    const Table& table = TableNamed(c.table);
    const long long first = table.firstKey;
    const long long last = table.firstKey + table.rows - 1;
    TableChanges change{c.table, {}, {}, {}, c.updatedColumns, c.generatorValue, c.updatesAfterInserts};
    if (c.deletes > 0) {
      // Deletes come from the upper half; other rows reference the lower one.
      const long long middle = first + table.rows / 2;
      change.deletedKeys = Choose(random, middle, last, c.deletes);
      // With 9 rows from key 1, middle is 5: deletes fall within 5 to 9, and keys 1 to 4 stay
      // stable.
      plan.stableKeys[c.table].resize(static_cast<std::size_t>(middle - first));
    }
    // Updates are picked from the rows that are not deleted. The binary search relies on Choose
    // returning ascending keys.
    std::vector<long long> kept;
    for (long long key = first; key <= last; ++key)
      if (!std::binary_search(change.deletedKeys.begin(), change.deletedKeys.end(), key))
        kept.push_back(key);
    for (long long index : Choose(random, 0, static_cast<long long>(kept.size()) - 1, c.updates))
      change.updatedKeys.push_back(kept[static_cast<std::size_t>(index)]);
    // New keys lie above the old ones and below the generator's new value, with gaps possible.
    // Without a generator value the range holds exactly as many keys as there are inserts, so they
    // are consecutive.
    const long long top = c.generatorValue > 0 ? c.generatorValue - 1 : last + c.inserts;
    change.insertedKeys = Choose(random, last + 1, top, c.inserts);
    plan.changes.push_back(change);
  }
  return plan;
}

}  // namespace

const DataPlan& TheDataPlan() {
  static const DataPlan plan = BuildPlan();
  return plan;
}

}  // namespace sample
