// N bare generator steps, timed: the yardstick of bench/whole_process.sh. Usage: bare_steps N [REPEATS]
// Prints the best time of REPEATS (default 3) in seconds.

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "numerics/random_source.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_steps N [REPEATS]\n");
    return 2;
  }
  const unsigned long long steps = std::strtoull(argv[1], nullptr, 10);
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e300;
  std::uint32_t sink = 0;
  for (int r = 0; r < repeats; ++r) {
    orvane::RandomSource rng;
    rng.seed(static_cast<std::uint32_t>(r + 1));
    const auto start = std::chrono::steady_clock::now();
    for (unsigned long long i = 0; i < steps; ++i) sink ^= static_cast<std::uint32_t>(rng.next());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  std::printf("%.6f %u\n", best, sink & 1u);
  return 0;
}
