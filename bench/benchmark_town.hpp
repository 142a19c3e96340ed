#pragma once
// The benchmarks' workload: the example town's parameters on a generated town of a given number
// of households, with one initial infective per thousand persons (at least the file's), so that an
// epidemic takes off at every size. Everything a run needs, ready for run_simulation.

#include "config/parameters.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/run_context.hpp"
#include "engine/run_observer.hpp"
#include "engine/run_state.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"

namespace orvane {

/// Every hook left as it is: does nothing.
class SilentObserver : public RunObserver {};

class BenchmarkTown {
 public:
  explicit BenchmarkTown(int households);
  BenchmarkTown(const BenchmarkTown&) = delete;
  BenchmarkTown& operator=(const BenchmarkTown&) = delete;

  RunContext context() { return RunContext{community, params, draws, factors, run}; }

  Parameters params;
  RandomSource rng;
  Community community;
  DrawThresholds draws;
  ExposureFactors factors;
  RunState run;
};

}  // namespace orvane
