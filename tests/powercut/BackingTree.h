#pragma once

// Calls on the backing folder's tree, made through open folders and never
// following a link.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace powercut {

// Calls visit with each name in the open folder fd but "." and "..".
void ForEachName(int folderFd, const std::function<void(const std::string&)>& visit);

// Removes name in the open folder fd with everything below it; links are
// removed, never followed. A missing name is no error.
void RemoveTreeAt(int folderFd, const std::string& name);

// Writes all of bytes at offset of the open file fd.
void WriteAllAt(int fd, std::string_view bytes, std::uint64_t offset);

}  // namespace powercut
