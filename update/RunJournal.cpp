/*
 * Writes a run's progress as lines of text and rebuilds the run's state from them. The constructor
 * starts the file with an opening record holding the temporary tree and the two part flags; Record
 * and Close then add theirs through Append. ReadRunJournal takes the lines in order, skips what it
 * cannot accept and folds the rest into a JournalState, whose methods judge the last phase. Writer
 * and reader share the kPhases names and the tab-separated layout, so both sides must change
 * together.
 */
#include "update/RunJournal.h"

#include <array>
#include <sstream>
#include <vector>

#include "core/Errors.h"
#include "core/Path.h"
#include "platform/TimeText.h"
#include "sys/FailureReason.h"
#include "update/BesideInstallation.h"

namespace updater {
namespace {

// The name is what the file holds and what reading matches, so renaming one makes existing
// journals' records of that phase be skipped. The text is only what RunPhaseText returns.
struct PhaseName {
  RunPhase phase;
  const char* name;
  const char* text;
};

constexpr std::array<PhaseName, 16> kPhases = {{
    {RunPhase::PartsFound, "parts-found", "найдены установленные части программы"},
    {RunPhase::DatabaseShutDown, "database-shut-down",
     "база данных переведена в однопользовательский режим"},
    {RunPhase::ServiceStopped, "service-stopped", "служба FireBird остановлена"},
    {RunPhase::ServiceStarted, "service-started", "служба FireBird запущена"},
    {RunPhase::TemporaryTreeMade, "temporary-tree-made", "создана временная структура каталогов"},
    {RunPhase::BackupComplete, "backup-complete", "создана и проверена резервная копия"},
    {RunPhase::ScriptStarted, "script-started", "начато выполнение скрипта"},
    {RunPhase::ScriptEnded, "script-ended", "скрипт выполнен"},
    {RunPhase::ClientCopyStarted, "client-copy-started", "начато копирование клиентских файлов"},
    {RunPhase::ClientFilesCopied, "client-files-copied", "клиентские файлы скопированы"},
    {RunPhase::Installed, "installed", "обновление установлено"},
    {RunPhase::RollbackStarted, "rollback-started", "начат откат изменений"},
    {RunPhase::RestoreEnded, "restore-ended", "восстановление из резервной копии завершено"},
    {RunPhase::RestoreFailed, "restore-failed", "восстановление из резервной копии завершено с ошибками"},
    {RunPhase::DatabaseOnline, "database-online", "база данных переведена в многопользовательский режим"},
    {RunPhase::Finished, "finished", "обновление завершено"},
}};

constexpr char kClosed[] = "closed";
// "dd.mm.yyyy hh:nn:ss"
constexpr std::size_t kTimeLength = 19;
constexpr char kRunStarted[] = "run";

// A phase absent from the table gets the first entry, so Record would write it as parts-found: a
// new phase needs its row in kPhases.
const PhaseName& Find(RunPhase phase) {
  for (const auto& entry : kPhases) {
    if (entry.phase == phase) return entry;
  }
  return kPhases[0];
}

std::string Now(platform::Env& env) { return platform::TimeText(env.clock.Now(), "dd.mm.yyyy hh:nn:ss"); }

// A tab at the very end adds no empty field: a name, a time and a closing tab give two fields, too
// few for ReadRunJournal.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool IsFlag(const std::string& field) { return field == "0" || field == "1"; }

// The fields from the first one on, with the tabs between them again.
std::string JoinedFrom(const std::vector<std::string>& fields, std::size_t first) {
  std::string joined;
  for (std::size_t i = first; i < fields.size(); ++i) joined += (i > first ? "\t" : "") + fields[i];
  return joined;
}

}  // namespace

std::string RunPhaseText(RunPhase phase) { return Find(phase).text; }

std::string RunJournalPath(platform::Env& env, const std::string& programPath) {
  return PathBesideInstallation(env, programPath, ".journal");
}

// RestoreEnded is left out because the backup is back in place by then, while RestoreFailed counts
// as changed.
bool JournalState::LiveFilesMayHaveChanged() const {
  switch (last) {
    case RunPhase::ScriptStarted:
    case RunPhase::ScriptEnded:
    case RunPhase::ClientCopyStarted:
    case RunPhase::ClientFilesCopied:
    case RunPhase::RollbackStarted:
    case RunPhase::RestoreFailed: return true;
    default: return false;
  }
}

// Without a client part the script is the last thing to install, so its end is enough.
// LiveFilesMayHaveChanged is true for these phases as well, so a caller that tells the two apart
// must ask this one first.
bool JournalState::InstalledButUnconfirmed() const {
  return last == RunPhase::ClientFilesCopied || (last == RunPhase::ScriptEnded && !clientPart);
}

std::optional<JournalState> ReadRunJournal(platform::Env& env, const std::string& path) {
  std::string text;
  if (!env.files.FileExists(path) || !env.files.ReadFile(path, text)) return std::nullopt;
  JournalState state;
  bool any = false;
  // A record is written whole with its CR LF and flushed before the run
  // goes on. A power cut during the write may leave its first part, or
  // zeros where the file grew: what does not end in CR LF, or holds a zero,
  // or names another temporary tree than the run's, was never written.
  for (std::size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    const std::string line = text.substr(begin, end - begin);
    if (line.find('\0') != std::string::npos) continue;
    auto fields = Fields(line);
    // Name, time and path are the least a record has; the time is 10 characters of date, a space
    // and 8 of clock, 19 in all.
    if (fields.size() < 3 || fields[1].size() != kTimeLength) continue;
    if (fields[0] == kRunStarted) {
      // The flags close the record; the path may hold a tab of its own.
      if (fields.size() < 5 || !IsFlag(fields[fields.size() - 2]) || !IsFlag(fields.back())) continue;
      state = {};
      // The server flag was written last, so it comes off first. For example, the fields run,
      // time, a, b, 1, 0 give serverPart false, clientPart true and, from the two left after the
      // time, the path a, tab, b.
      state.serverPart = fields.back() == "1";
      fields.pop_back();
      state.clientPart = fields.back() == "1";
      fields.pop_back();
      state.tempPath = JoinedFrom(fields, 2);
      state.lastTime = fields[1];
      any = true;
      continue;
    }
    if (!any || JoinedFrom(fields, 2) != state.tempPath) continue;
    if (fields[0] == kClosed) {
      // The closing record moves lastTime but not last, which still names the phase reached before
      // it.
      state.closed = true;
      state.lastTime = fields[1];
      continue;
    }
    for (const auto& entry : kPhases) {
      if (fields[0] != entry.name) continue;
      state.last = entry.phase;
      state.lastTime = fields[1];
      state.records.push_back({entry.phase, fields[1]});
      // The later record of a pair wins: stopped, started, stopped leaves the flag true.
      if (entry.phase == RunPhase::ServiceStopped) state.serviceLeftStopped = true;
      if (entry.phase == RunPhase::ServiceStarted) state.serviceLeftStopped = false;
      if (entry.phase == RunPhase::DatabaseShutDown) state.databaseLeftShutDown = true;
      if (entry.phase == RunPhase::DatabaseOnline) state.databaseLeftShutDown = false;
    }
  }
  if (!any) return std::nullopt;
  return state;
}

RunJournal::RunJournal(platform::Env& env, std::string path, const std::string& tempPath, bool clientPart,
                       bool serverPart)
    : env_(env), path_(std::move(path)), tempPath_(tempPath) {
  const std::string first = std::string(kRunStarted) + "\t" + Now(env_) + "\t" + tempPath_ + "\t" +
                            (clientPart ? "1" : "0") + "\t" + (serverPart ? "1" : "0") + "\r\n";
  if (!env_.files.WriteFile(path_, first) || !env_.files.FlushFile(path_)) {
    throw GeneralError(
        WithReason("Невозможно записать журнал обновления " + path_ + "!", env_.files.LastError()));
  }
}

void RunJournal::Append(const std::string& line) {
  // An append that succeeds but cannot be flushed counts as failed too, since the record might not
  // outlive a power cut.
  if (!env_.files.AppendFile(path_, line) || !env_.files.FlushFile(path_)) {
    throw GeneralError(
        WithReason("Невозможно записать журнал обновления " + path_ + "!", env_.files.LastError()));
  }
}

void RunJournal::Record(RunPhase phase) {
  Append(std::string(Find(phase).name) + "\t" + Now(env_) + "\t" + tempPath_ + "\r\n");
}

void RunJournal::Close() { Append(std::string(kClosed) + "\t" + Now(env_) + "\t" + tempPath_ + "\r\n"); }

}  // namespace updater
