// One simulation on the benchmark's town of 4100 households (about 10,000 persons), set up as
// simulation_bench sets it up, with nothing else in the process: a fixed workload for counting
// instructions under a profiler. Prints the draws of the run and the model bytes per person.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "engine/simulation.hpp"
#include "town_generator.hpp"

namespace orvane {
namespace {

class SilentObserver : public RunObserver {};

Parameters example_parameters() {
  std::filesystem::path file = std::filesystem::path(ORVANE_EXAMPLE_DIR) / "baseline.txt";
  if (!std::filesystem::exists(file)) file = ORVANE_FALLBACK_PARAMETERS;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  Parameters p;
  read_keyword_file(text_mode(text.str()), baseline_keyword_table(), p);
  adjust_parameters(p);
  if (p.initial_infectives < 10) p.initial_infectives = 10;
  return p;
}

int run_once(int households) {
  const Parameters params = example_parameters();
  RandomSource rng;
  rng.seed(static_cast<std::uint32_t>(params.seed));
  Community community =
      build_population(town::population_text(town::generate_town(households, 7)), params, rng, "pop.dat");
  choose_initial_infectives(community, std::max(params.initial_infectives, community.popsize / 1000), rng);
  const DrawThresholds draws(params);
  RunState run(community);
  SilentObserver observer;
  RunContext ctx{community, params, draws, rng, run};
  const std::uint64_t before = rng.draws();
  run_simulation(ctx, observer);
  std::printf("persons %d draws %llu infections %lld\n", community.popsize,
              static_cast<unsigned long long>(rng.draws() - before),
              static_cast<long long>(run.run_infections));
  return 0;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  return orvane::run_once(argc > 1 ? std::atoi(argv[1]) : 4100);
}
