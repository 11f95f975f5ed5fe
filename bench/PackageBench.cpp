// The package inside the updater: speed of the start-up integrity check and
// memory of reading the script, on the sample package that this program
// carries (built in as the updater's package is).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "platform/Env.h"
#include "update/PackageIntegrity.h"
#include "update/PackageResources.h"

namespace {

// Bytes the program holds through operator new, and the most it held.
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

// A whole alignment unit, so the pointer after the header is as well aligned as malloc's own.
constexpr std::size_t kHeader = alignof(std::max_align_t);

}  // namespace

// Replaces the global operator, so library allocations are counted too. The requested size is
// stored in front of the block for operator delete to subtract; the header itself is not counted.
void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  liveBytes += size;
  if (liveBytes > peakBytes) peakBytes = liveBytes;
  return block + kHeader;
}

void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  liveBytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}

// The size passed in is not needed: the header holds it.
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }

int main() {
  using Clock = std::chrono::steady_clock;
  updater::platform::Env& env = updater::platform::DefaultEnv();

  std::size_t packageBytes = 0;
  // This pass is untimed and only adds up the sizes for the speed figure.
  for (const auto& entry :
       updater::CheckPackageIntegrity(env.resources, updater::UpdaterPackageResources())) {
    packageBytes += entry.size;
  }
  // Higher than a round can take, so the first round replaces it.
  double best = 1e9;
  for (int round = 0; round < 10; ++round) {
    const auto start = Clock::now();
    updater::CheckPackageIntegrity(env.resources, updater::UpdaterPackageResources());
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  const double megabytesPerSecond = packageBytes / best / 1e6;
  std::printf("integrity check: %.1f MB in %.1f ms (best of 10): %.0f MB/s; target >= 300 MB/s: %s\n",
              packageBytes / 1e6, best * 1e3, megabytesPerSecond,
              megabytesPerSecond >= 300 ? "met" : "MISSED");

  const std::size_t before = liveBytes;
  // Brings the peak down to what is held now; otherwise the higher peak of the integrity checks
  // could hide that of the load.
  peakBytes = liveBytes;
  std::size_t scriptSize = 0;
  {
    const std::string script = updater::LoadTextResource(env, "script", "TEXT");
    scriptSize = script.size();
  }
  // The returned string is itself one copy: a 3 MB script that needs a 3 MB buffer beside it peaks
  // at 6 MB, or 2.00 copies.
  const double copies = static_cast<double>(peakBytes - before) / static_cast<double>(scriptSize);
  std::printf("LoadTextResource: script %.2f MB, peak %.2f MB: %.2f copies; target <= 2: %s\n",
              scriptSize / 1e6, (peakBytes - before) / 1e6, copies, copies <= 2.0 ? "met" : "MISSED");
  // A missed target shows only in the printed text; the exit code stays 0.
  return 0;
}
