#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

// A small generator with a fixed algorithm (SplitMix64), so that the same seed
// gives the same files with every compiler and standard library; the standard
// distributions are not specified bit for bit.
class SampleRandom {
 public:
  explicit SampleRandom(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // A number in [low, high].
  long long Between(long long low, long long high) {
    return low + static_cast<long long>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }

  bool Chance(int percent) { return Between(1, 100) <= percent; }

  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items.at(static_cast<std::size_t>(Between(0, static_cast<long long>(items.size()) - 1)));
  }

 private:
  std::uint64_t state_;
};

}  // namespace sample
