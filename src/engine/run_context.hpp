#pragma once

#include "config/parameters.hpp"
#include "config/random_source.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

/// Everything one step of a run reads or changes, passed explicitly.
struct RunContext {
  const Community& community;
  const Parameters& params;
  const DrawThresholds& draws;
  RandomSource& rng;
  RunState& run;
};

}  // namespace orvane
