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

/// Whether a person has a day in the progression pass. Susceptible or removed, with nobody ill at home,
/// as nearly everybody is on nearly every day: no household rule acts and nothing changes, which is
/// told here without a call.
inline bool progresses(const PersonState& person, const HouseholdState& household) {
  return person.disease_day > 0 || household.ill_count > 0;
}

/// One day of person i in the progression pass, with the household steps at their places.
inline void progression_step(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  const RunState& run = ctx.run();
  if (progresses(run.persons[i], run.households[ctx.community.persons[i].household]))
    progress_person(ctx, rng, i);
}

}  // namespace orvane
