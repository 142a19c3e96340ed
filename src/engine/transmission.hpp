#pragma once
// Exposure of one susceptible person in every setting, then the infection draw.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

/// The exposure and infection step of susceptible person i. Returns whether i was infected.
bool exposure_step(RunContext& ctx, std::int32_t i);

}  // namespace orvane
