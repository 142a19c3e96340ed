// One simulation on generated towns of about 10,000 and 100,000 persons: draws per simulation,
// time per simulation, person-days per second, and the time against that of as many bare draws.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/keyword_reader.hpp"
#include "config/text_stream.hpp"
#include "engine/simulation.hpp"
#include "town_generator.hpp"

namespace orvane {
namespace {

/// Every hook left as it is: does nothing.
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

/// Nanoseconds of one bare generator step, measured on the spot.
double bare_draw_ns() {
  RandomSource rng;
  rng.seed(1);
  constexpr int kSteps = 200'000'000;
  std::uint32_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kSteps; ++k) sink += static_cast<std::uint32_t>(rng.next());
  const auto stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double, std::nano>(stop - start).count() / kSteps;
}

void BM_Simulation(benchmark::State& state) {
  const auto households = static_cast<int>(state.range(0));
  const Parameters params = example_parameters();
  RandomSource rng;
  rng.seed(static_cast<std::uint32_t>(params.seed));
  Community community =
      build_population(town::population_text(town::generate_town(households, 7)), params, rng, "pop.dat");
  choose_initial_infectives(community, params.initial_infectives, rng);
  const DrawThresholds draws(params);
  RunState run(community);
  SilentObserver observer;
  RunContext ctx{community, params, draws, rng, run};
  const double bare_ns = bare_draw_ns();

  std::uint64_t total_draws = 0;
  double total_seconds = 0;
  std::int64_t infections = 0;
  for (auto _ : state) {
    const std::uint64_t before = rng.draws();
    const auto start = std::chrono::steady_clock::now();
    run_simulation(ctx, observer);
    const auto stop = std::chrono::steady_clock::now();
    total_seconds += std::chrono::duration<double>(stop - start).count();
    total_draws += rng.draws() - before;
    infections += run.run_infections;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["persons"] = community.popsize;
  state.counters["attack_rate"] = static_cast<double>(infections) / runs / community.popsize;
  state.counters["draws_per_sim"] = static_cast<double>(total_draws) / runs;
  state.counters["ms_per_sim"] = 1000 * total_seconds / runs;
  state.counters["person_days_per_s"] = community.popsize * 84.0 * runs / total_seconds;
  state.counters["ratio_to_bare_draws"] = total_seconds * 1e9 / (static_cast<double>(total_draws) * bare_ns);
}
BENCHMARK(BM_Simulation)->Arg(4100)->Arg(41000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
