#pragma once
// Exposure of one susceptible person in every setting, then the infection draw.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

/// Works out the community calls of every age class and day kind for a run (at run start).
void plan_community_calls(RunContext& ctx);

/// The exposure and infection step of susceptible person i. Returns whether i was infected.
bool exposure_step(RunContext& ctx, std::int32_t i);

}  // namespace orvane
