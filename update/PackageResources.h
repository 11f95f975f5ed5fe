#pragma once

// The update package's resources inside the updater: the script and the
// self-extracting archive of the client files.

#include <string>

#include "platform/Env.h"

namespace updater {

// The resource's bytes unchanged (the script is Windows-1251 text). Raises
// GeneralError naming the resource when it cannot be found, loaded or locked.
std::string LoadTextResource(platform::Env& env, const std::string& name, const std::string& type);

// Writes the resource of type "EXEFILE" (name empty: "files") to fileName,
// made absolute, creating or replacing the file. A failure raises
// GeneralError with "Ошибка работы с ресурсом" and the failure's own text.
void SaveExeResource(platform::Env& env, const std::string& fileName, const std::string& name);

}  // namespace updater
