#pragma once

#include "config/parameters.hpp"
#include "engine/draw_thresholds.hpp"
#include "engine/exposure_factors.hpp"
#include "engine/run_state.hpp"
#include "population/community.hpp"

namespace orvane {

/// What a run reads, and the run state it changes, passed explicitly. The generator is no part of
/// it: a step that draws takes the generator as an argument of its own, and a const context gives
/// neither a generator nor a run state to change, so a callee cannot draw behind its caller's back.
class RunContext {
 public:
  RunContext(const Community& community, const Parameters& params, const DrawThresholds& draws,
             const ExposureFactors& factors, RunState& run)
      : community(community), params(params), draws(draws), factors(factors), run_(run) {}

  const Community& community;
  const Parameters& params;
  const DrawThresholds& draws;
  const ExposureFactors& factors;

  RunState& run() { return run_; }
  const RunState& run() const { return run_; }

 private:
  RunState& run_;
};

}  // namespace orvane
