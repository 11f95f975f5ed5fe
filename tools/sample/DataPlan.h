#pragma once

#include <string>
#include <vector>

#include "tools/sample/Rows.h"

namespace sample {

// What the data half of the update does to one reference table.
struct TableChanges {
  std::string table;
  std::vector<long long> deletedKeys;
  std::vector<long long> updatedKeys;
  std::vector<long long> insertedKeys;
  std::vector<std::string> updatedColumns;
  long long generatorValue = 0;      // 0: the table's generator is not set
  bool updatesAfterInserts = false;  // and the generator is set again after them
};

// The reference data changes of the update, in script order, and the keys of
// the 7.x database that rows may reference. Both come from one fixed seed, so
// the 7.x data never references a row the update deletes.
struct DataPlan {
  std::vector<TableChanges> changes;
  KeyPools stableKeys;
};

const DataPlan& TheDataPlan();

}  // namespace sample
