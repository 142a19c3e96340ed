// The cost of the draws against the bare generator step.

#include <benchmark/benchmark.h>

#include "numerics/random_source.hpp"

namespace orvane {
namespace {

void BM_GeneratorStep(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  // DoNotOptimize keeps each result so the step cannot be dropped. This single step is the unit
  // the other draws are measured against.
  for (auto _ : state) benchmark::DoNotOptimize(rng.next());
}
BENCHMARK(BM_GeneratorStep);

void BM_EventDraw(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  // The threshold is built once, before the loop, so that only the event draw itself is timed.
  const DrawThreshold p = DrawThreshold::below(0.3f);
  for (auto _ : state) benchmark::DoNotOptimize(rng.event(p));
}
BENCHMARK(BM_EventDraw);

void BM_IntegerDraw(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  const std::int64_t n = state.range(0);
  for (auto _ : state) benchmark::DoNotOptimize(rng.integer_draw(n));
}
// state.range(0) becomes n, so each of 7, 151 and 10000 is timed as its own case.
BENCHMARK(BM_IntegerDraw)->Arg(7)->Arg(151)->Arg(10000);

void BM_EventPlusIntegerDraw(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  const DrawThreshold p = DrawThreshold::below(0.3f);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rng.event(p));
    // n is 151, as in one IntegerDraw case, so this pair can be set against the sum of
    // BM_EventDraw and BM_IntegerDraw/151.
    benchmark::DoNotOptimize(rng.integer_draw(151));
  }
}
BENCHMARK(BM_EventPlusIntegerDraw);

// Two bare steps per iteration: the yardstick for the event-plus-integer pair above.
void BM_TwoGeneratorSteps(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(rng.next());
    benchmark::DoNotOptimize(rng.next());
  }
}
BENCHMARK(BM_TwoGeneratorSteps);

/// The full extended-precision draw, used where no threshold can be precomputed.
void BM_ExtendedUniformDraw(benchmark::State& state) {
  RandomSource rng;
  rng.seed(1);
  for (auto _ : state) benchmark::DoNotOptimize(rng.uniform_draw());
}
BENCHMARK(BM_ExtendedUniformDraw);

}  // namespace
}  // namespace orvane
