/*
 * A registry in memory, with each key stored flat under its full path. KeyName brings every
 * spelling of a path to one form, and the other calls look keys up through it. An open handle
 * stands for that name, so ReadText sees values set after the key was opened.
 */
#include "platform/sim/SimRegistry.h"

#include "platform/sim/SimPath.h"

namespace updater::platform::sim {

std::string SimRegistry::KeyName(const std::string& key) {
  const auto first = key.find_first_not_of('\\');
  // A key that is empty or all backslashes becomes the empty name.
  if (first == std::string::npos) return std::string();
  const auto last = key.find_last_not_of('\\');
  return UpperLatin(key.substr(first, last - first + 1));
}

void SimRegistry::AddKey(const std::string& key) {
  const std::string name = KeyName(key);
  // Adds the parents first: for A\B\C the cuts give A, then A\B. try_emplace leaves a key that is
  // already there with its values.
  for (auto cut = name.find('\\'); cut != std::string::npos; cut = name.find('\\', cut + 1)) {
    keys_.try_emplace(name.substr(0, cut));
  }
  keys_.try_emplace(name);
}

void SimRegistry::SetText(const std::string& key, const std::string& valueName, const std::string& text) {
  AddKey(key);
  keys_[KeyName(key)].values[UpperLatin(valueName)] = text;
}

void SimRegistry::RefuseReading(const std::string& key) {
  AddKey(key);
  keys_[KeyName(key)].refusesReading = true;
}

bool SimRegistry::KeyExists(const std::string& key) { return keys_.count(KeyName(key)) > 0; }

Handle SimRegistry::OpenKeyReadOnly(const std::string& key) {
  const auto found = keys_.find(KeyName(key));
  // A key that refuses reading still exists for KeyExists; only opening it fails.
  if (found == keys_.end() || found->second.refusesReading) return kNoHandle;
  const Handle handle = handles_.Next();
  opened_[handle] = found->first;
  return handle;
}

bool SimRegistry::ReadText(Handle key, const std::string& valueName, std::string& text) {
  const auto opened = opened_.find(key);
  if (opened == opened_.end()) return false;
  const auto& values = keys_.at(opened->second).values;
  const auto value = values.find(UpperLatin(valueName));
  if (value == values.end()) return false;
  text = value->second;
  return true;
}

void SimRegistry::CloseKey(Handle key) { opened_.erase(key); }

}  // namespace updater::platform::sim
