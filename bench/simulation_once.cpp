// One simulation on the benchmark's town of 4100 households (about 10,000 persons), set up as
// simulation_bench sets it up, with nothing else in the process: a fixed workload for counting
// instructions under a profiler. Prints the persons, the draws of the run and its infections.

#include <cstdio>
#include <cstdlib>

#include "benchmark_town.hpp"
#include "engine/simulation.hpp"

namespace orvane {
namespace {

int run_once(int households) {
  BenchmarkTown town(households);
  RandomSource& rng = town.rng;
  RunContext ctx = town.context();
  SilentObserver observer;
  const std::uint64_t before = rng.draws();
  run_simulation(ctx, rng, observer);
  std::printf("persons %d draws %llu infections %lld\n", town.community.popsize,
              static_cast<unsigned long long>(rng.draws() - before),
              static_cast<long long>(town.run.run_infections));
  return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  return orvane::run_once(argc > 1 ? std::atoi(argv[1]) : 4100);
}
