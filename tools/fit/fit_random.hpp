#pragma once
// The fit's own random numbers: xoshiro256** seeded through splitmix64, with the uniform and normal
// transforms written here, so that a fit gives the same numbers with any standard library.

#include <cmath>
#include <cstdint>

namespace orvane::fit {

/// One step of splitmix64: the next state in `state`, the mixed output returned.
inline std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

/// xoshiro256** (Blackman and Vigna, 2018).
class Xoshiro256 {
 public:
  /// A stream of its own for every (seed, generation, candidate): the three are mixed through splitmix64.
  Xoshiro256(std::uint64_t seed, std::uint64_t generation, std::uint64_t candidate) {
    std::uint64_t mix = seed;
    mix = splitmix64(mix) ^ generation;
    mix = splitmix64(mix) ^ candidate;
    for (std::uint64_t& word : s_) word = splitmix64(mix);
  }

  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }

  /// Uniform on [0, 1): the top 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  /// Standard normal, by Marsaglia's polar method (only the first of each pair is used, so that a draw
  /// depends on nothing but the stream's position).
  double normal() {
    while (true) {
      const double u = 2 * uniform() - 1;
      const double v = 2 * uniform() - 1;
      const double s = u * u + v * v;
      if (s > 0 && s < 1) return u * std::sqrt(-2 * std::log(s) / s);
    }
  }

  /// A 32-bit value, for a simulation's seed.
  std::uint32_t next32() { return static_cast<std::uint32_t>(next() >> 32); }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t s_[4];
};

}  // namespace orvane::fit
