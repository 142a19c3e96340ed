// One simulation on generated towns of about 10,000, 100,000 and 1,000,000 persons: draws per
// simulation, nanoseconds per draw, the time against that of as many bare generator steps measured
// in the same process, person-days per second and memory. Times are processor time, which other
// work on a shared machine disturbs less than the wall clock.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>

#include "benchmark_town.hpp"
#include "engine/simulation.hpp"

namespace orvane {
namespace {

/// Processor time of this process, in seconds.
double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Nanoseconds of one bare generator step, measured on the spot.
double bare_draw_ns() {
  RandomSource rng;
  rng.seed(1);
  constexpr int kSteps = 200'000'000;
  std::uint32_t sink = 0;
  const double start = cpu_seconds();
  for (int k = 0; k < kSteps; ++k) sink += static_cast<std::uint32_t>(rng.next());
  const double stop = cpu_seconds();
  benchmark::DoNotOptimize(sink);
  return (stop - start) * 1e9 / kSteps;
}

template <typename T>
double bytes_of(const std::vector<T>& v) {
  return static_cast<double>(v.capacity() * sizeof(T));
}

double bytes_of(const PlaceLists& lists) {
  return bytes_of(lists.offsets) + bytes_of(lists.members);
}

double bytes_of(const HouseholdLists& lists) {
  return bytes_of(lists.first) + bytes_of(lists.class_start) + bytes_of(lists.large) +
         bytes_of(lists.large_class_start) + bytes_of(lists.members);
}

/// The bytes the community and the run state hold, per person (the infection history kept by the
/// reports is not part of it).
double model_bytes_per_person(const Community& community, const RunState& run, const ContactIndex& index) {
  double bytes = bytes_of(community.persons) + bytes_of(community.households) +
                 bytes_of(community.workplaces) + bytes_of(community.nursing_residents) +
                 bytes_of(community.nursing_staff);
  for (const PlaceLists& level : community.schools) bytes += bytes_of(level);
  for (const auto& list : community.class_members) bytes += bytes_of(list);
  bytes += bytes_of(run.persons) + bytes_of(run.households);
  for (const auto& level : run.closed_days_left) bytes += bytes_of(level);
  // The contact index of the fast exposure step.
  bytes += bytes_of(index.contact_status) + bytes_of(index.class_position) +
           bytes_of(index.household_infectious_day);
  for (const auto& list : index.class_status) bytes += bytes_of(list);
  return bytes / community.popsize;
}

/// The largest resident set of the process so far, in megabytes.
double peak_resident_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Simulation(benchmark::State& state) {
  BenchmarkTown town(static_cast<int>(state.range(0)));
  const Community& community = town.community;
  RandomSource& rng = town.rng;
  RunState& run = town.run;
  RunContext ctx = town.context();
  SilentObserver observer;
  const double bare_ns = bare_draw_ns();

  std::uint64_t total_draws = 0;
  double total_seconds = 0;
  std::int64_t infections = 0;
  for (auto _ : state) {
    const std::uint64_t before = rng.draws();
    const double start = cpu_seconds();
    run_simulation(ctx, rng, observer);
    total_seconds += cpu_seconds() - start;
    total_draws += rng.draws() - before;
    infections += run.run_infections;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["persons"] = community.popsize;
  state.counters["attack_rate"] = static_cast<double>(infections) / runs / community.popsize;
  state.counters["draws_per_sim"] = static_cast<double>(total_draws) / runs;
  state.counters["ms_per_sim"] = 1000 * total_seconds / runs;
  state.counters["person_days_per_s"] = community.popsize * double{kDaysPerRun} * runs / total_seconds;
  state.counters["ns_per_draw"] = total_seconds * 1e9 / static_cast<double>(total_draws);
  state.counters["bare_ns_per_draw"] = bare_ns;
  state.counters["ratio_to_bare_draws"] = total_seconds * 1e9 / (static_cast<double>(total_draws) * bare_ns);
  state.counters["model_bytes_per_person"] = model_bytes_per_person(community, run, ctx.index());
  state.counters["peak_rss_mb"] = peak_resident_mb();
}
// About 10,000, 100,000 and 1,000,000 persons; --benchmark_filter=BM_Simulation/4 picks the first.
BENCHMARK(BM_Simulation)->Arg(4100)->Arg(41000)->Arg(410000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvane

BENCHMARK_MAIN();
