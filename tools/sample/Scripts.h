#pragma once

#include <string>

namespace sample {

// Which program the update script is written for. The package script uses
// the script library's two extensions (an EXECUTE BLOCK under ";" and
// RECONNECT); Firebird's isql has neither, so its copy puts the blocks
// between terminator switches and reconnects with CONNECT. Everything else
// is the same text.
enum class ScriptFlavour { Package, Isql };

// The isql script that builds the Velmora 7.1 structure and data in an empty
// WIN1251 database, as the bytes of its file (Windows-1251, CR LF).
std::string DatabaseScript7x();

// The update script from 7.x to 8.0, as the bytes of its file. `database` names the database for the
// isql flavour's CONNECT; the package flavour does not use it.
std::string UpdateScript80(ScriptFlavour flavour, const std::string& database);

// The version gate at the top of the update script, as one statement
// without its terminator.
std::string VersionGate();

// The text (UTF-8) the gate reports through Named_Exception.
std::string GateMessage(int scriptMajor, int scriptMinor, int databaseMajor, int databaseMinor);

}  // namespace sample
