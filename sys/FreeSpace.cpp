/*
 * Measures a file in whole units of a power of two and checks that a disk has room for a multiple
 * of it. CheckFreeSize asks GetFileSizeShr for mebibytes, multiplies them by the factor and throws
 * GeneralError if the disk has fewer. Both sides drop the part below a mebibyte.
 */
#include "core/Errors.h"
#include "sys/FailureReason.h"
#include "sys/uQpxRout.h"

namespace updater {

std::int32_t GetFileSizeShr(platform::Env& env, const std::string& file, unsigned shift) {
  const platform::Handle handle = env.files.OpenExclusive(file);
  if (handle == platform::kNoHandle) return -1;
  const auto size = env.files.FileSize(handle);
  // Closed before the size is looked at, so a failed size query leaves no handle open.
  env.files.CloseFile(handle);
  if (!size) return -1;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*size >> shift));
}

void CheckFreeSize(platform::Env& env, MessagePump& pump, const std::string& file,
                   const std::string& folder, std::uint8_t factor) {
  pump.ProcessMessages();
  const std::int32_t sizeMb = GetFileSizeShr(env, file, 20);
  // The update run puts its own text on an error without message.
  if (sizeMb == -1) throw GeneralError("");
  // A file of 10.5 MiB counts as 10, so factor 2 asks for 20; exactly 20 free is enough.
  const std::int64_t requiredMb = static_cast<std::int64_t>(sizeMb) * factor;

  platform::DiskSpace space;
  if (!env.files.GetDiskFreeSpace(folder, space)) {
    throw GeneralError(
        WithReason("Не удалось определить объём свободного места на диске \"" + folder + "\"!",
                   env.files.LastError()));
  }
  const std::uint64_t freeMb = space.totalFreeBytes >> 20;
  if (freeMb < static_cast<std::uint64_t>(requiredMb)) {
    throw GeneralError("Для записи файла на диск \"" + folder + "\"требуется не менее " +
                       std::to_string(requiredMb) + " МБ свободного места!");
  }
}

}  // namespace updater
