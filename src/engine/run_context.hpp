#pragma once

#include "config/parameters.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/run_state.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"

namespace orvane {

/// Everything one step of a run reads or changes, passed explicitly.
struct RunContext {
  const Community& community;
  const Parameters& params;
  const DrawThresholds& draws;
  const ExposureFactors& factors;
  RandomSource& rng;
  RunState& run;
};

}  // namespace orvane
