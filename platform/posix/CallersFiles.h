#pragma once
// The files the updater writes and locks lie in folders other local users
// may write (a program folder under /var/tmp, say). Such a user may plant a
// link at the name, or a file of their own that the updater would fill or
// that they keep open; the opens here refuse both, judging the file on the
// open descriptor, so that nothing can be swapped in between the check and
// the use.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/SystemError.h"

namespace updater::platform {

// Whether the entry belongs to the user this program runs as and no other
// user may change it (its group may write only when it is the caller's own).
bool IsCallersOwn(const struct stat& entry);

// Opens the file at path without following a link at its last part, nor
// one on the way to it in or below a folder where other users may create
// names (HoldingFolder.h), with access (O_WRONLY, O_RDWR, O_APPEND...).
// When createMode is given, a missing file is created exclusively with that
// mode. An existing file that is not the caller's own, or a link at the
// name or refused on the way, is refused: -1 with errno telling it to
// ForeignFileRefusal. Otherwise the descriptor, or -1 with the system's
// errno.
int OpenCallersFile(const std::string& path, int access, std::optional<mode_t> createMode);

// The refusal that errno stands for when OpenCallersFile refused a file of
// another user on this thread, naming that user; nullopt for any errno the
// system set.
std::optional<SystemError> ForeignFileRefusal(int error);

}  // namespace updater::platform
