/*
 * Turns the platform's answer about who else may change the program folder, or a folder on the way
 * to it, into one operator message. The throwing form and the check's finding both ask
 * FolderOpenToOthersProblem, so they reach the same verdict in the same words. An empty string
 * means the folder passes.
 */
#include "update/FolderOpenToOthers.h"

#include "core/Errors.h"
#include "core/Path.h"

namespace updater {
namespace {

// Joins whichever of owner, group and everyone are set, in that order: an owner "user1" plus
// everyone gives "владелец user1, все пользователи".
std::string WhoMay(const platform::FolderOpenToOthers& open) {
  std::string who;
  const auto add = [&who](const std::string& part) { who += (who.empty() ? "" : ", ") + part; };
  if (!open.owner.empty()) add("владелец " + open.owner);
  if (!open.group.empty()) add("группа " + open.group);
  if (open.everyone) add("все пользователи");
  return who;
}

// What the operator does about it: a folder of another user's is handed
// over, a folder others may write is closed to them or made sticky.
std::string WhatToDo(const platform::FolderOpenToOthers& open) {
  // An owner alone yields only the chown advice, a group or everyone alone only the chmod advice;
  // with both, " и " joins them into one sentence.
  std::string todo;
  if (!open.owner.empty()) {
    todo = "передайте ее пользователю, от имени которого работает программа обновления (chown)";
  }
  if (!open.group.empty() || open.everyone) {
    todo += std::string(todo.empty() ? "" : " и ") +
            "запретите другим пользователям запись в нее (chmod go-w) или установите на нее "
            "бит sticky (chmod +t)";
  }
  return todo;
}

}  // namespace

std::string FolderOpenToOthersProblem(platform::Env& env, const std::string& programPath) {
  const std::string program = WithoutTrailingSeparator(programPath);
  const auto open = env.files.NearestFolderOpenToOthers(program);
  if (!open) return {};
  // Both sides lose their trailing separator first, so "/opt/app/" and "/opt/app" compare equal
  // and the message speaks of the program folder itself.
  const bool itself = WithoutTrailingSeparator(open->folder) == program;
  const std::string folder = itself ? "Папку программы \"" + program + "\""
                                    : "Папку \"" + open->folder +
                                          "\", в которой находится папка программы \"" + program + "\",";
  // The risk depends on the level: write access to the program folder reaches the temporary tree
  // in it, while access to a folder above reaches the program folder, or the journal and lock
  // beside it.
  const std::string risk = itself ? "ее временную папку с резервной копией"
                                  : "папку программы, ее журнал обновления и файл блокировки";
  return folder + " могут изменять другие пользователи (" + WhoMay(*open) +
         "): во время работы программы обновления они могут переименовать или подменить " + risk +
         ". Программа обновления с такой папкой не работает, ничего не изменено. Чтобы продолжить, " +
         WhatToDo(*open) + " и повторите попытку.";
}

void RefuseFolderOpenToOthers(platform::Env& env, const std::string& programPath) {
  if (std::string problem = FolderOpenToOthersProblem(env, programPath); !problem.empty()) {
    throw GeneralError(problem);
  }
}

CheckFinding FolderOpenToOthersFinding(platform::Env& env, const std::string& programPath) {
  const std::string problem = FolderOpenToOthersProblem(env, programPath);
  if (!problem.empty()) return {"other users", false, problem};
  return {"other users", true,
          "no other user may rename what lies in " + WithoutTrailingSeparator(programPath) +
              " or in the folders on the way to it"};
}

}  // namespace updater
