#pragma once
// How every operation of the updater attaches to the installation's
// database and runs the package's script: what a run, the check and a
// rehearsal must share, so that a rehearsal tries what the run will do.

namespace updater {

inline constexpr char kAdministrator[] = "SYSDBA";
inline constexpr char kScriptCharacterSet[] = "WIN1251";

}  // namespace updater
