#pragma once
// Exposure of one susceptible person in every setting, then the infection draw.

#include <cstdint>

#include "engine/reference_exposure.hpp"
#include "engine/run_context.hpp"

namespace orvane {

/// The exposure and infection step of susceptible person i, as reference_exposure_step takes it.
ExposureOutcome exposure_step(RunContext& ctx, RandomSource& rng, std::int32_t i);

}  // namespace orvane
