/*
 * Runs one simulation. start_run resets the run state and draws in a fixed order: weekday offset,
 * every household's compliance, then each initial infective's periods. run_simulation then repeats
 * run_day until day kDaysPerRun. Each day progresses people, runs the chosen exposure step over
 * the susceptible, tests for school closing, reports the day, and then closes or counts down
 * schools.
 */
#include "engine/simulation.hpp"

#include <algorithm>

#include "engine/household_interventions.hpp"
#include "engine/natural_history.hpp"
#include "engine/reference_exposure.hpp"
#include "engine/school_closure.hpp"
#include "engine/transmission.hpp"

#ifndef ORVANE_REFERENCE_EXPOSURE
#error "the build sets ORVANE_REFERENCE_EXPOSURE to 1 (ORVANE_EXPOSURE=reference) or 0 (fast)"
#endif

namespace orvane {

// The #error above stops a build that leaves this macro unset.
ExposureStep built_exposure_step() {
  return ORVANE_REFERENCE_EXPOSURE ? ExposureStep::kReference : ExposureStep::kFast;
}

void start_run(RunContext& ctx, RandomSource& rng) {
  RunState& run = ctx.run();
  // The contact index starts its run first; person_changed below then refreshes each person's
  // entry from the reset fields.
  ctx.index().start_run();
  // The run's first draw; run_day adds it to the day to place the weekend.
  run.weekday_offset = static_cast<std::int32_t>(rng.integer_draw(7));
  run.day = 0;
  run.weekend = 0;
  run.school_closing_flag = 0;
  // Simulations are independent: no school stays closed from the previous one.
  for (auto& level : run.closed_days_left) std::fill(level.begin(), level.end(), 0);
  for (HouseholdState& h : run.households) {  // index 0 included, as the draw order requires
    draw_household_compliance(ctx.draws, rng, h);
    h.ill_count = 0;
    h.last_onset_day = 0;
  }
  for (std::int32_t i = 1; i <= ctx.community.popsize; ++i) {
    PersonState& p = run.persons[i];
    p = PersonState{};
    if (ctx.community.persons[i].initial_infective) {
      // Infectious period before latent period: swapping them changes every later draw.
      p.infectious_period = static_cast<std::int8_t>(draw_infectious_period(ctx.draws, rng));
      p.latent_period = static_cast<std::int8_t>(draw_latent_period(ctx.draws, rng));
      p.infection_day = 0;
      p.disease_day = 1;
    }
    ctx.person_changed(i);
  }
  run.run_infections = 0;
  run.run_hospitalizations = 0;
  run.run_deaths = 0;
}

void run_day(RunContext& ctx, RandomSource& rng, RunObserver& observer, ExposureStep step) {
  RunState& run = ctx.run();
  const std::int32_t popsize = ctx.community.popsize;
  ++run.day;
  // A day whose (day + offset) residue falls below kWeekendDays takes the weekend values.
  run.weekend = ((run.day + run.weekday_offset) % kDaysPerWeek) < kWeekendDays ? 1 : 0;
  // The tables keep their places for the whole run: read through pointers taken once, not reloaded
  // after every call.
  const PersonState* const persons = run.persons.data();
  const HouseholdState* const households = run.households.data();
  const Person* const who = ctx.community.persons.data();
  // Progression runs before exposure, so today's exposure sees today's infectious.
  for (std::int32_t i = 1; i <= popsize; ++i)
    if (progresses(persons[i], households[who[i].household])) progress_person(ctx, rng, i);
  // Somebody infected earlier in this pass is latent, so the order never changes who is infectious.
  if (step == ExposureStep::kReference) {
    for (std::int32_t i = 1; i <= popsize; ++i)
      if (persons[i].disease_day == 0) reference_exposure_step(ctx, rng, i);
  } else if (popsize >= kPrefetchPopulation) {
    // Prefetching only hints memory; it draws nothing, so both fast loops give the same run.
    for (std::int32_t i = 1; i <= popsize; ++i) {
      ContactIndex::prefetch(ctx.community, i);
      if (persons[i].disease_day == 0) exposure_step(ctx, rng, i);
    }
  } else {
    for (std::int32_t i = 1; i <= popsize; ++i)
      if (persons[i].disease_day == 0) exposure_step(ctx, rng, i);
  }
  // The flag is set before the report, so day_finished sees it before any school closes.
  test_school_closing(ctx);
  observer.day_finished(run);
  apply_school_closing(ctx, observer);
}

void run_simulation(RunContext& ctx, RandomSource& rng, RunObserver& observer, ExposureStep step) {
  start_run(ctx, rng);
  // The day starts at 0, so at least one day runs and the last is day kDaysPerRun.
  do {
    run_day(ctx, rng, observer, step);
  } while (ctx.run().day != kDaysPerRun);
  observer.run_finished(ctx.run());
}

}  // namespace orvane
