#pragma once
// The face mask of an ill person: worn on one day after the onset, by those who comply.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

/// Sets today's mask factor of person i (after the advance of its disease day).
void apply_face_mask(RunContext& ctx, RandomSource& rng, std::int32_t i);

}  // namespace orvane
