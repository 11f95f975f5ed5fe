#pragma once

#include <string>

namespace sample_expectations {

// The version gate's refusal, word for word as the update script is
// documented to raise it, for a database of the given version. Written out
// here rather than taken from the generator, so that a changed generator
// text fails the tests.
inline std::string GateRefusal(int databaseMajor, int databaseMinor) {
  return "Версия скрипта обновления (v 8.0) не соответствует версии базы данных (v " +
         std::to_string(databaseMajor) + "." + std::to_string(databaseMinor) + ")!";
}

}  // namespace sample_expectations
