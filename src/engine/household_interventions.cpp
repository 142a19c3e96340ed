/*
 * Implements the household measures triggered by an ill member. draw_household_compliance sets a
 * household's three flags; apply_household_rule and apply_send_ill_home set a person's kept_home
 * from those flags and the day; quarantine_in_force decides from the parameters alone. All read
 * ill_count and last_onset_day, which the natural history raises at an onset and lowers when an
 * ill person's infection ends.
 */
#include "engine/household_interventions.hpp"

namespace orvane {

void draw_household_compliance(const DrawThresholds& draws, RandomSource& rng, HouseholdState& household) {
  household.complies_all_home = 0;
  household.complies_children_home = 0;
  household.complies_ill_home = 0;
  // Three draws in a fixed order; the last one that succeeds decides the flags.
  if (rng.event(draws.children_home)) {
    household.complies_all_home = 0;
    household.complies_children_home = 1;
    household.complies_ill_home = 1;
  }
  if (rng.event(draws.all_home)) {
    household.complies_all_home = 1;
    household.complies_children_home = 1;
    household.complies_ill_home = 1;
  }
  if (rng.event(draws.ill_home)) {
    household.complies_all_home = 0;
    household.complies_children_home = 0;
    household.complies_ill_home = 1;
  }
}

void apply_household_rule(RunContext& ctx, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  const HouseholdState& h = ctx.run().households[who.household];
  // This function only ever sets kept_home, never clears it.
  if (h.ill_count <= 0) return;
  const std::int64_t day = ctx.run().day;
  // Example: last onset on day 4, delay 2: children are kept home from day 6 on, since 4 + 2 <= 6.
  const bool children_home =
      h.complies_children_home && who.age_class <= kChildAgeClasses &&
      std::int64_t{h.last_onset_day} + ctx.params.days_before_send_children_home <= day;
  const bool all_home =
      h.complies_all_home && std::int64_t{h.last_onset_day} + ctx.params.days_before_send_all_hh_home <= day;
  if (children_home || all_home) ctx.run().persons[i].kept_home = 1;
}

void apply_send_ill_home(RunContext& ctx, std::int32_t i) {
  PersonState& p = ctx.run().persons[i];
  const HouseholdState& h = ctx.run().households[ctx.community.persons[i].household];
  // Acts on one disease day only: latent_period 2 and a delay of 1 match disease day 3, read
  // before advance_infection increments it.
  if (p.ill && h.complies_ill_home &&
      std::int64_t{p.disease_day} == std::int64_t{p.latent_period} + ctx.params.days_before_send_ill_home)
    p.kept_home = 1;
}

bool quarantine_in_force(const RunContext& ctx, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  const HouseholdState& h = ctx.run().households[who.household];
  // Unlike the household rule: strictly after the delay, and for every household, complying or not.
  const std::int64_t day = ctx.run().day;
  const Parameters& p = ctx.params;
  // Any nonzero compliance parameter puts the measure in force. With onset day 4 and delay 2 it
  // holds from day 7, since 4 + 2 < 7.
  const bool children = p.send_children_home_if_ill_person_in_household != 0 &&
                        who.age_class <= kChildAgeClasses &&
                        std::int64_t{h.last_onset_day} + p.days_before_send_children_home < day;
  const bool all = p.send_all_hh_home_if_ill_person_in_household != 0 &&
                   std::int64_t{h.last_onset_day} + p.days_before_send_all_hh_home < day;
  return children || all;
}

}  // namespace orvane
