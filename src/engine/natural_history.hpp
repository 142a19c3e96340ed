#pragma once
// The course of the disease in one person: periods, onset, hospitalization, withdrawal, death.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

std::int32_t draw_latent_period(const DrawThresholds& draws, RandomSource& rng);
std::int32_t draw_infectious_period(const DrawThresholds& draws, RandomSource& rng);

/// Infection by transmission today: disease day 1, then the latent and infectious period draws.
void infect(RunContext& ctx, std::int32_t i);

/// One day of person i in the progression pass, with the household steps at their places.
void progression_step(RunContext& ctx, std::int32_t i);

}  // namespace orvane
