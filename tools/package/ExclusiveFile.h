#pragma once

// Files the builder creates where other users may write: always new, never
// through a link or into a file someone planted first.

#include <filesystem>
#include <string>

namespace package {

// Creates the file only where no file or link stands, readable and writable
// by its owner alone. A descriptor, or -1 with errno.
int CreateExclusive(const std::filesystem::path& path);

// A new file of a name nobody can guess beside the target (CreateExclusive
// with a random ending). A descriptor, or -1 with errno when no name could
// be had.
int CreateUniqueBeside(const std::filesystem::path& target, std::filesystem::path& created);

bool WriteAll(int fd, const std::string& bytes);
bool CloseFile(int fd);

// CreateExclusive, the bytes, closed. False when any step fails (the file
// may then exist).
bool WriteExclusive(const std::filesystem::path& path, const std::string& bytes);

}  // namespace package
