#pragma once

#include <string>
#include <vector>

namespace sample {

struct Trigger {
  std::string name;
  std::string table;
  std::string event;  // "BEFORE INSERT", "AFTER UPDATE", ...
  std::string body;   // from AS to the closing END

  std::string CreateStatement() const;  // without terminator
  std::string AlterStatement() const;   // the same trigger with this body
};

// Triggers of the 7.x database, in creation order.
std::vector<Trigger> TriggersOf7x();

// The five triggers whose bodies change in 8.0, with their 8.0 bodies.
std::vector<Trigger> ChangedTriggersOf80();

// Triggers of the data tables that the data half of the update sets
// inactive for all its rows, and the two it switches only around the rows of
// their own table.
std::vector<std::string> DataHalfTriggers();
struct OwnTableTrigger {
  std::string table;
  std::string trigger;
};
std::vector<OwnTableTrigger> OwnTableTriggers();

}  // namespace sample
