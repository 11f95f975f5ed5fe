#pragma once

namespace updater::platform {

// Closes this process to other users before it takes the SYSDBA password:
// its memory cannot be read, traced or dumped by them, and they cannot
// write the files it creates. Called first thing
// by each front end's main(); one implementation per system.
void HardenProcess();

}  // namespace updater::platform
