#pragma once

// The log lines of an update run, step by step, as the engine writes them:
// the engine's tests over the simulated machine compare whole logs made of
// them (with the lines of the simulated clock between), the end-to-end
// tests find them in order in the real run's log file.

#include <initializer_list>
#include <string>
#include <vector>

namespace updater::testsupport {

using LogLines = std::vector<std::string>;

inline const LogLines kInitLines = {"Инициализация переменных...", "Завершена инициализация переменных"};
inline const LogLines kUsersCheckLines = {"Проверка подключений к Firebird-серверу."};
inline const LogLines kServerPreparationLines = {
    "Перевод базы данных в однопользовательский режим (Shutdown)",
    "База данных переведена в однопользовательский режим.",
    "Остановка службы FireBird.",
    "Служба FireBird остановлена.",
    "Проверка свободного места на диске.",
    "Завершена проверка свободного места на диске.",
    "Запуск службы FireBird.",
    "Служба FireBird запущена."};
inline const LogLines kTreeLines = {"Проверка наличия блокировок каталогов/файлов",
                                    "Завершена проверка наличия блокировок каталогов/файлов",
                                    "Создание временной структуры каталогов.",
                                    "Завершено создание временной структуры каталогов."};
// The backup's two lines; its duration and bytes come between them.
inline constexpr const char* kBackupBegins = "Создание резервной копии программы";
inline constexpr const char* kBackupEnds = "Завершено создание резервной копии программы";
// The script's duration and statements follow.
inline const LogLines kServerUpdateLines = {"Обновление серверной части",
                                            "Выполненяется скрипт синхронизации структуры проекта"};
inline const LogLines kClientUpdateLines = {
    "Обновление клиентской части",
    "Выполняется копирование и замена файлов и каталогов клиентского приложения"};
inline const LogLines kClosingLines = {"Перевод базы данных в многопользовательский режим (OnLine)",
                                       "База данных переведена в многопользовательский режим."};

inline LogLines JoinLines(std::initializer_list<LogLines> parts) {
  LogLines all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace updater::testsupport
