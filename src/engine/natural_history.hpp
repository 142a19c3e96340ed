#pragma once
// The course of the disease in one person: periods, onset, hospitalization, withdrawal, death.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

std::int32_t draw_latent_period(const DrawThresholds& draws, RandomSource& rng);
std::int32_t draw_infectious_period(const DrawThresholds& draws, RandomSource& rng);

/// Infection by transmission today: disease day 1, then the latent and infectious period draws.
void infect(RunContext& ctx, RandomSource& rng, std::int32_t i);

/// The day of progression_step for a person with something to do: infected, or somebody ill at home.
void progress_person(RunContext& ctx, RandomSource& rng, std::int32_t i);

/// One day of person i in the progression pass, with the household steps at their places. Susceptible
/// or removed, with nobody ill at home, as nearly everybody is on nearly every day: no household rule
/// acts and nothing changes, which is told here without a call.
inline void progression_step(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  if (ctx.run().persons[i].disease_day <= 0 &&
      ctx.run().households[ctx.community.persons[i].household].ill_count <= 0)
    return;
  progress_person(ctx, rng, i);
}

}  // namespace orvane
