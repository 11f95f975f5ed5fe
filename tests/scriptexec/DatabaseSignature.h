#pragma once

// What an update leaves in a database, as one text to compare: every user
// table's rows, blobs included; the structure of tables, procedures and
// triggers with their compiled bodies and descriptions; the rights and the
// generators. The header pages the server writes are not part of it.

#include <string>

#include "tests/scriptexec/TestDatabase.h"

namespace scriptexec::testing {

std::string Signature(TestDatabase& db);

}  // namespace scriptexec::testing
