/*
 * Runs each infected person's disease a day at a time. infect starts an infection at disease day 1
 * with drawn latent and infectious periods. progress_person applies the household rule, then
 * either ends the infection or advances it, then calls person_changed. Each step takes its draws
 * from rng in a fixed order, so the random sequence depends on that order.
 */
#include "engine/natural_history.hpp"

#include "engine/face_mask.hpp"
#include "engine/household_interventions.hpp"

namespace orvane {

std::int32_t draw_latent_period(const DrawThresholds& draws, RandomSource& rng) {
  const std::int32_t r = rng.next();
  // One draw against cumulative thresholds: with p1 = 0.3 and p2 = 0.5 the limits stand at 0.3 and
  // 0.8, and a draw between them gives 2 days.
  if (r < draws.latent_period[0].r_limit) return 1;
  if (r < draws.latent_period[1].r_limit) return 2;
  return 3;
}

std::int32_t draw_infectious_period(const DrawThresholds& draws, RandomSource& rng) {
  const std::int32_t r = rng.next();
  if (r < draws.infectious_period[0].r_limit) return 3;
  if (r < draws.infectious_period[1].r_limit) return 4;
  if (r < draws.infectious_period[2].r_limit) return 5;
  return 6;
}

void infect(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  PersonState& p = ctx.run().persons[i];
  p.disease_day = 1;
  p.infection_day = static_cast<std::int8_t>(ctx.run().day);
  p.latent_period = static_cast<std::int8_t>(draw_latent_period(ctx.draws, rng));
  p.infectious_period = static_cast<std::int8_t>(draw_infectious_period(ctx.draws, rng));
  ++ctx.run().run_infections;
  ++ctx.run().infections_by_age_group[ctx.community.persons[i].age_group];
}

namespace {

void end_infection(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  PersonState& p = ctx.run().persons[i];
  p.disease_day = -1;
  p.withdrawn = 0;
  if (p.ill) --ctx.run().households[who.household].ill_count;
  p.ill = 0;
  // The death draw is made for every ending infection; only the hospitalized can die.
  const bool dies = rng.event(ctx.draws.death[who.age_group]) && p.hospitalized;
  if (dies) {
    p.dead = 1;
    ++ctx.run().run_deaths;
    ++ctx.run().deaths_by_age_group[who.age_group];
  }
  p.hospitalized = 0;
}

void advance_infection(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  PersonState& p = ctx.run().persons[i];
  const std::int64_t d = p.disease_day;
  // The show-illness draw is made only on the last latent day, because the day test comes first.
  if (d == p.latent_period && rng.event(ctx.draws.show_illness)) {
    p.ill = 1;
    p.ever_ill = 1;
    p.onset_day = static_cast<std::int8_t>(ctx.run().day);
    HouseholdState& h = ctx.run().households[who.household];
    h.last_onset_day = static_cast<std::int8_t>(ctx.run().day);
    ++h.ill_count;
  }
  // Example: latent 2, infec_days_before_withdraw 1: disease day 3. A person not ill still takes
  // both the hospitalization and the withdrawal draw, and neither flag is set.
  if (d == std::int64_t{p.latent_period} + ctx.params.infec_days_before_withdraw) {
    if (rng.event(ctx.draws.hospitalization[who.age_group]) && p.ill) {
      p.hospitalized = 1;
      p.ever_hospitalized = 1;
      p.withdrawn = 1;
      ++ctx.run().run_hospitalizations;
      ++ctx.run().hospitalizations_by_age_group[who.age_group];
    } else {
      const DrawThreshold withdrawal =
          who.age_class <= kChildAgeClasses ? ctx.draws.withdrawal_children : ctx.draws.withdrawal_adults;
      if (rng.event(withdrawal) && p.ill) p.withdrawn = 1;
    }
  }
  // apply_send_ill_home reads the disease day before this increment; apply_face_mask runs after
  // it.
  apply_send_ill_home(ctx, i);
  ++p.disease_day;
  apply_face_mask(ctx, rng, i);
}

}  // namespace

void progress_person(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  const PersonState& p = ctx.run().persons[i];
  apply_household_rule(ctx, i);
  if (p.disease_day > 0) {
    // With periods 2 and 4 the infection ends on the pass where disease_day is 6, after days 1 to
    // 5 were advanced.
    if (std::int64_t{p.latent_period} + p.infectious_period <= p.disease_day) {
      end_infection(ctx, rng, i);
    } else {
      advance_infection(ctx, rng, i);
    }
  }
  ctx.person_changed(i);
}

}  // namespace orvane
