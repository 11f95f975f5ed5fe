#pragma once

// Writing a folder tree through to the disk one file and one folder at a
// time, for the file systems where one syncfs does not reach the disk.

namespace updater::platform {

// fsyncs every regular file and every folder below the open folder, the
// folder itself, and its parent, which holds its entry. Everything is
// reached through open folders and nothing is opened through a link, so a
// name swapped for a link while the walk runs leads nowhere either; a
// name that is gone, or is no file or folder any more, when its turn
// comes is passed over. False at the first flush or open that fails, with
// errno telling why.
bool FlushTreeFileByFile(int folder);

}  // namespace updater::platform
