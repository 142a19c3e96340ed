/*
 * Builds the benchmarks' workload from the example town's baseline keyword file and a generated
 * town. The constructor fills the members in their declaration order, and each step feeds the
 * next: the parameters give the seed, the seeded generator builds the community and picks its
 * initial infectives, and the draw thresholds, exposure factors and run state follow from the
 * parameters and the community.
 */
#include "benchmark_town.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "town_generator.hpp"

namespace orvane {
namespace {

/// The example town's baseline parameters (the golden run's when the example is not there), with
/// at least 10 initial infectives.
Parameters example_parameters() {
  std::filesystem::path file = std::filesystem::path(ORVANE_EXAMPLE_DIR) / "baseline.txt";
  // The example directory has no baseline.txt, so the fallback parameter file is read instead.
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

RandomSource seeded(std::int32_t seed) {
  RandomSource rng;
  rng.seed(static_cast<std::uint32_t>(seed));
  return rng;
}

Community generated_town(int households, const Parameters& params, RandomSource& rng) {
  Community community =
      build_population(town::population_text(town::generate_town(households, 7)), params, rng, "pop.dat");
  // Integer division sets the floor at one per thousand: a town of 10,000 persons needs 10
  // infectives, one of 1,000,000 needs 1000, and the file's count wins only when it is larger.
  choose_initial_infectives(community, std::max(params.initial_infectives, community.popsize / 1000), rng);
  return community;
}

}  // namespace

// These initializers depend on the header's member order: rng needs params.seed, and community
// needs both params and rng. Reordering the members would make them read uninitialised objects.
BenchmarkTown::BenchmarkTown(int households)
    : params(example_parameters()),
      rng(seeded(params.seed)),
      community(generated_town(households, params, rng)),
      draws(params),
      factors(params),
      run(community) {}

}  // namespace orvane
