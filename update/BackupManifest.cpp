/*
 * Records a backup tree as one text line per file or link, and later compares the tree with that
 * record. Both directions walk the tree with ListTree into a map of relative names, so an entry
 * gets the same key when it is written and when it is checked. Writing throws when something
 * cannot be read, whereas the comparison returns its findings as text, an unusable list or folder
 * among them. Folders get no entry of their own, so an empty one leaves no trace in the list.
 */
#include "update/BackupManifest.h"

#include <map>
#include <optional>
#include <sstream>

#include "core/Errors.h"
#include "core/Path.h"
#include "sys/FailureReason.h"
#include "update/BackupCheck.h"

namespace updater {
namespace {

constexpr char kLinkMark[] = "link";

// What the list says of one entry: its hash (or the link mark) and size.
struct Listed {
  std::string hash;
  std::uint64_t size = 0;
};
using Listing = std::map<std::string, Listed>;

// The tree as it is now, by paths relative to the backup folder. Files that
// cannot be read get an empty hash; files in `checked` get what the check
// read of them.
bool ListTree(platform::Env& env, const std::string& folder, const std::string& relative, Listing& listing,
              const HashedFiles& checked = {}) {
  const auto entries = env.files.ListFolder(folder);
  if (!entries) return false;
  for (const auto& entry : *entries) {
    if (entry.name.empty()) continue;
    // The keys of `checked` are full paths, so they match only if the backup folder is spelled as
    // it was for VerifyFolderCopy; a miss just means that the file is read again.
    const std::string path = JoinPath(folder, entry.name);
    const std::string name = relative.empty() ? entry.name : JoinPath(relative, entry.name);
    if (entry.isLink) {
      // The mark stands where a hash would, so a link replaced by a file shows as changed. Where
      // the link points is not recorded.
      listing[name] = {kLinkMark, 0};
    } else if (entry.isFolder) {
      // A failure at any depth fails the whole walk, since a partial listing would look like a
      // backup with files missing.
      if (!ListTree(env, path, name, listing, checked)) return false;
    } else if (const auto found = checked.find(path); found != checked.end()) {
      // What was verified is what the list keeps: a file changed since
      // differs from its list, and is refused as any later change would be.
      listing[name] = {found->second.sha256, found->second.size};
    } else {
      listing[name] = {FileSha256(env, path).value_or(""), entry.size};
    }
  }
  return true;
}

std::optional<Listing> ReadListing(platform::Env& env, const std::string& manifestPath) {
  std::string text;
  if (!env.files.FileExists(manifestPath) || !env.files.ReadFile(manifestPath, text)) {
    return std::nullopt;
  }
  Listing listing;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    // Only the first two tabs split the line, so a tab within the name stays part of the name.
    const auto first = line.find('\t');
    const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return std::nullopt;
    Listed listed;
    listed.hash = line.substr(0, first);
    // std::stoull throws on text without digits and on overflow; either makes the whole list
    // unusable, as a missing tab does.
    try {
      listed.size = std::stoull(line.substr(first + 1, second - first - 1));
    } catch (const std::exception&) {
      return std::nullopt;
    }
    listing[line.substr(second + 1)] = listed;
  }
  return listing;
}

}  // namespace

std::string BackupManifestPath(const std::string& tempPath) { return JoinPath(tempPath, "backup.sha256"); }

void WriteBackupManifest(platform::Env& env, const std::string& backupFolder,
                         const std::string& manifestPath, const HashedFiles& checked) {
  Listing listing;
  if (!ListTree(env, backupFolder, "", listing, checked)) {
    throw GeneralError("Невозможно прочитать содержимое папки " + backupFolder + "!");
  }
  std::string text;
  for (const auto& [name, listed] : listing) {
    // This throws before WriteFile is reached, so an unreadable file leaves any earlier list at
    // this path as it was.
    if (listed.hash.empty()) {
      throw GeneralError("Невозможно прочитать файл резервной копии " + JoinPath(backupFolder, name) + "!");
    }
    text += listed.hash + "\t" + std::to_string(listed.size) + "\t" + name + "\n";
  }
  if (!env.files.WriteFile(manifestPath, text) || !env.files.FlushFile(manifestPath)) {
    throw GeneralError(
        WithReason("Невозможно записать перечень файлов резервной копии " + manifestPath + "!",
                   env.files.LastError()));
  }
}

std::vector<std::string> BackupDifferences(platform::Env& env, const std::string& backupFolder,
                                           const std::string& manifestPath) {
  const auto listed = ReadListing(env, manifestPath);
  if (!listed) {
    return {"Перечень файлов резервной копии " + manifestPath + " отсутствует или поврежден."};
  }
  Listing present;
  if (!env.files.FolderExists(backupFolder) || !ListTree(env, backupFolder, "", present)) {
    return {"Папка резервной копии " + backupFolder + " отсутствует или не читается."};
  }
  std::vector<std::string> differences;
  for (const auto& [name, entry] : *listed) {
    const std::string path = JoinPath(backupFolder, name);
    const auto found = present.find(name);
    if (found == present.end()) {
      differences.push_back("Файл резервной копии " + path + " отсутствует.");
    } else if (found->second.hash != entry.hash || found->second.size != entry.size) {
      differences.push_back("Файл резервной копии " + path + " изменен.");
    }
  }
  // The loop above visits listed names alone; this one finds entries that exist only on the disk.
  for (const auto& [name, entry] : present) {
    if (listed->count(name) == 0) {
      differences.push_back("Файл " + JoinPath(backupFolder, name) + " не входит в резервную копию.");
    }
  }
  return differences;
}

}  // namespace updater
