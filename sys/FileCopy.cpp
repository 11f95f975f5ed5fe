#include "sys/uQpxRout.h"

namespace updater {

bool CopyFileForced(platform::Env& env, const std::string& source, const std::string& destination) {
  // Both attribute calls fail without effect when the destination is missing.
  const std::uint32_t attributes = env.files.GetAttributes(destination);
  env.files.SetAttributes(destination,
                          attributes & ~(platform::kAttributeReadOnly | platform::kAttributeHidden));
  return env.files.CopyFile(source, destination, false);
}

}  // namespace updater
