#pragma once
// The C library's locale of an updater program, set once as it starts,
// before anything converts text (the window's program and velmora-update
// alike).

namespace updater {

// The Firebird client converts its message texts by the locale's character
// set, and the program's texts are UTF-8. The operator's own locale stays
// when its character set is UTF-8 (however its name spells it); under any
// other (the "C" locale of a bare session) the program runs under C.UTF-8,
// put into the environment as well, so that whatever sets the locale from
// the environment again (Qt's application object does) and the programs
// the updater starts get the same. On Windows nothing changes: the texts
// cross in the ANSI code page, which stays.
void UseUtf8Locale();

}  // namespace updater
