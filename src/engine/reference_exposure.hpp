#pragma once
// The exposure and infection step as the model states it: every rule once, in the order of the day,
// reading only the model's state. The fast step of transmission.hpp must agree with it draw for draw
// and bit for bit; programs built with -DORVANE_EXPOSURE=reference run this one instead.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

/// What one exposure step ends with: the escape probability over all the day's exposures, and
/// whether the infection draw then infected the person.
struct ExposureOutcome {
  double escape_probability = 1.0;
  bool infected = false;
};

/// The exposure and infection step of susceptible person i.
ExposureOutcome reference_exposure_step(RunContext& ctx, RandomSource& rng, std::int32_t i);

}  // namespace orvane
