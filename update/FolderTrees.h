#pragma once
// The only ways an update run changes files: delete, create and copy
// folder trees, and restore the flat store of single files. Each failure
// raises GeneralError naming the file or folder; none of them logs.
//
// Symbolic links and junctions are never followed: a link found in a tree
// is deleted or copied as a link, so nothing outside the tree changes. A
// tree's top folder is opened without following a link (a link there is
// refused), and each folder below is reached through its open parent, so a
// folder swapped for a link while the walk runs is not followed either.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace updater {

// Told the bytes copied so far by this call as they go, inside a large file
// too, a few megabytes at a time; the count never goes back. A file counts
// as the size its folder's listing gave.
using CopyProgress = std::function<void(std::uint64_t bytesCopied)>;

// Deletes every file and subfolder, then the folder. A file that cannot be
// deleted stops it; a folder that cannot be removed stays silently. A
// missing folder is nothing to do; a link in its place is refused.
void DeleteFolderTree(platform::Env& env, const std::string& folder);

// Creates exactly this folder, closed to other users; fails when anything
// (a link too) has the name already or the parent is missing.
void CreateFolder(platform::Env& env, const std::string& folder);

// Copies the tree into target, merging with what target holds. A file that
// cannot be copied fails the copy with a message naming it: a backup that
// lacks a file must never be taken for a whole one. Each folder of the copy
// gets its source's owner, group and mode.
void CopyFolderTree(platform::Env& env, const std::string& source, const std::string& target,
                    const CopyProgress& progress = {});

// The bytes of every file in the tree (links not followed); nothing for a
// missing folder or a link in its place. Walked through open folders as the
// tree operations are, so that the size is never another tree's.
std::uint64_t FolderTreeSize(platform::Env& env, const std::string& folder);

// The flat store's name for a full path, and back.
std::string EncodeStoredName(const std::string& path);
std::string DecodeStoredName(const std::string& storedName);

// Restores every plain file of the flat store to the path its name encodes,
// or deletes that path for a deletion entry. Returns one line for each copy
// that failed.
std::vector<std::string> RestoreOtherFiles(platform::Env& env, const std::string& store);

}  // namespace updater
