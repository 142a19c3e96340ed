// Household measures: the compliance draws, the household rule (non-strict, by compliance) against
// the quarantine test (strict, by parameter), sending the ill home, and the quarantine's effect.

#include "engine/household_interventions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/engine_harness.hpp"
#include "engine/natural_history.hpp"
#include "engine/simulation.hpp"
#include "engine/transmission.hpp"

namespace orvane::testing {
namespace {

// Each case fixes which of the three compliance draws succeed, by giving its parameter kCertain or
// 0. The table shows the draws taken in the order children, all, ill, with the last success
// setting all three flags. An all-home success also sets children-home and ill-home, and a
// children's success also sets ill-home. An ill-home success alone leaves only ill-home set, and
// no success clears everything.
TEST(HouseholdCompliance, TheLastSuccessfulDrawDecides) {
  struct Case {
    bool children, all, ill;  ///< which of the three draws succeed
    std::uint8_t all_home, children_home, ill_home;
  };
  const Case cases[] = {
      {false, false, false, 0, 0, 0}, {true, false, false, 0, 1, 1}, {false, true, false, 1, 1, 1},
      {false, false, true, 0, 0, 1},  {true, true, false, 1, 1, 1},  {true, false, true, 0, 0, 1},
      {false, true, true, 0, 0, 1},   {true, true, true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.children) + std::to_string(c.all) + std::to_string(c.ill));
    Parameters params = quiet_parameters();
    params.send_children_home_if_ill_person_in_household = c.children ? kCertain : 0;
    params.send_all_hh_home_if_ill_person_in_household = c.all ? kCertain : 0;
    params.send_ill_home_if_ill_person_in_household = c.ill ? kCertain : 0;
    const DrawThresholds draws(params);
    RandomSource rng;
    rng.seed(3);
    // All three flags start at 1, so a case expecting 0 shows that the draw overwrote the field
    // rather than leaving it as it was.
    HouseholdState h{.complies_all_home = 1, .complies_children_home = 1, .complies_ill_home = 1};
    draw_household_compliance(draws, rng, h);
    // Seeding takes one result of its own, so the three compliance draws bring the count to 4.
    EXPECT_EQ(rng.draws(), 1u + 3u) << "three draws whatever succeeds";
    EXPECT_EQ(h.complies_all_home, c.all_home);
    EXPECT_EQ(h.complies_children_home, c.children_home);
    EXPECT_EQ(h.complies_ill_home, c.ill_home);
  }
}

/// Household 1: an adult (1), a child (2) and another adult (3); household 2: an adult (4).
std::string family() {
  // Person 3 has age6 6 (class 4), so it is an adult and falls only under the all-home rule.
  // Person 4 lives alone in household 2, where the state of household 1 must never reach it.
  return population_text(2, {{.id = 1, .household = 1, .age6 = 5, .group = 5},
                             {.id = 2, .household = 1, .age6 = 2, .group = 2},
                             {.id = 3, .household = 1, .age6 = 6, .group = 8},
                             {.id = 4, .household = 2, .age6 = 5, .group = 5}});
}

// The household rule keeps a complying household's person home from onset plus delay on: day 10 +
// 0 for children, 10 + 2 = 12 for everybody. The quarantine holds only strictly after that day,
// and it follows a nonzero parameter rather than compliance. Both need someone in the household to
// be ill.
TEST(HouseholdRule, StartsOnTheDelayDayWhileTheQuarantineStartsADayLater) {
  struct Case {
    const char* name;
    std::int32_t day;
    std::int32_t person;
    std::uint8_t complies_children, complies_all;
    float children_param, all_param;
    std::int32_t ill_count;
    bool kept_home, quarantined;
  };
  // Onset on day 10; children go home after 0 days, everybody after 2.
  const Case cases[] = {
      {"child on the onset day", 10, 2, 1, 0, 0.5f, 0, 1, true, false},
      {"child the day after", 11, 2, 1, 0, 0.5f, 0, 1, true, true},
      {"child before the onset", 9, 2, 1, 0, 0.5f, 0, 1, false, false},
      {"adult under the children's rule", 11, 3, 1, 0, 0.5f, 0, 1, false, false},
      {"household that does not comply", 11, 2, 0, 0, 0.5f, 0, 1, false, true},
      {"complying household, parameter 0", 11, 2, 1, 0, 0, 0, 1, true, false},
      {"nobody ill any more", 11, 2, 1, 1, 0.5f, 0.5f, 0, false, false},
      {"adult, all home, first day", 12, 3, 0, 1, 0, 0.5f, 1, true, false},
      {"adult, all home, next day", 13, 3, 0, 1, 0, 0.5f, 1, true, true},
      {"adult, all home, a day early", 11, 3, 0, 1, 0, 0.5f, 1, false, false},
      {"other household", 13, 4, 1, 1, 0.5f, 0.5f, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters params = quiet_parameters();
    params.days_before_send_children_home = 0;
    params.days_before_send_all_hh_home = 2;
    params.send_children_home_if_ill_person_in_household = c.children_param;
    params.send_all_hh_home_if_ill_person_in_household = c.all_param;
    Engine e(family(), params);
    // Only household 1 is set, and the fields left out of the initializer are zero, so the
    // household of person 4 has no onset and nobody ill.
    e.run.households[1] = {.last_onset_day = 10,
                           .complies_all_home = c.complies_all,
                           .complies_children_home = c.complies_children,
                           .ill_count = c.ill_count};
    // The day is set before ctx(), because the context builds its contact index from the run
    // fields as they stand when it is made.
    e.run.day = c.day;
    RunContext& ctx = e.ctx();
    apply_household_rule(ctx, c.person);
    EXPECT_EQ(e.person(c.person).kept_home != 0, c.kept_home);
    // The verdict is per person: under the children's parameter alone the child is quarantined on
    // day 11, while the adult in the same household is not.
    EXPECT_EQ(household_quarantined(ctx, c.person), c.quarantined);
  }
}

TEST(HouseholdRule, AppliesToEveryMemberInIndexOrderAndIsNeverUndone) {
  // Child 1, adult 2 who falls ill today (day 5), child 3; children stay home from the onset day.
  Parameters params = quiet_parameters();
  fix_periods(params, 2, 4);
  params.show_illness_fraction = kCertain;
  params.days_before_send_children_home = 0;
  params.send_children_home_if_ill_person_in_household = 0.5f;
  Engine e(population_text(1, {{.id = 1, .household = 1, .age6 = 3, .group = 2},
                               {.id = 2, .household = 1, .age6 = 5, .group = 5},
                               {.id = 3, .household = 1, .age6 = 1, .group = 1}}),
           params);
  e.run.households[1].complies_children_home = 1;
  // Disease day 2 with a latent period of 2: the progression step on day 5 moves it past the
  // latent period, so the onset falls on day 5.
  e.person(2) = PersonState{.disease_day = 2, .latent_period = 2, .infectious_period = 4, .infection_day = 3};
  RunContext& ctx = e.ctx();

  e.run.day = 5;
  // Persons are stepped in index order, so person 1 is handled before person 2 falls ill that day
  // and person 3 after. A member is reached by the rule only when its own step runs.
  for (std::int32_t i = 1; i <= 3; ++i) progression_step(ctx, e.rng, i);
  EXPECT_EQ(e.person(2).ill, 1);
  EXPECT_EQ(e.person(1).kept_home, 0) << "reached before the onset";
  EXPECT_EQ(e.person(2).kept_home, 0) << "an adult";
  EXPECT_EQ(e.person(3).kept_home, 1) << "reached after the onset";
  EXPECT_FALSE(household_quarantined(ctx, 1));
  // Being kept home must also show in the contact status byte that the index holds for person 3.
  EXPECT_NE(e.index().contact_status[3] & contact_status::kKeptHome, 0);

  // On day 6 person 1 is reached with the onset already known, and the quarantine begins because 5
  // + 0 < 6.
  e.run.day = 6;
  for (std::int32_t i = 1; i <= 3; ++i) progression_step(ctx, e.rng, i);
  EXPECT_EQ(e.person(1).kept_home, 1);
  EXPECT_TRUE(household_quarantined(ctx, 1));

  // An infectious period of 4 from day 5 covers days 5 to 8, so by day 12 nobody in the household
  // is ill.
  for (std::int32_t day = 7; day <= 12; ++day) {
    e.run.day = day;
    for (std::int32_t i = 1; i <= 3; ++i) progression_step(ctx, e.rng, i);
  }
  EXPECT_EQ(e.run.households[1].ill_count, 0);
  EXPECT_FALSE(household_quarantined(ctx, 1)) << "the quarantine ends with the illness";
  // kept_home is never cleared, although the quarantine ends with the illness.
  EXPECT_EQ(e.person(1).kept_home, 1) << "kept home to the end of the run";
  EXPECT_EQ(e.person(3).kept_home, 1);
}

// With a latent period of 1, person 4 is infected on day 0, falls ill on day 1 and is infectious
// on days 1 to I. It is sent home on day 1 + delay only if that day is still infectious, the
// ill-home draw succeeded and the person fell ill. For example, delay 3 with I 4 gives day 4,
// while delay 4 gives day 5, past the end, so never.
TEST(SendIllHome, OnTheDelayDayAfterOnsetOnly) {
  struct Case {
    const char* name;
    std::int32_t delay, I;
    bool falls_ill;
    std::uint8_t complies;
    std::int32_t day_sent;  ///< 0: never (infected on day 0, latent period 1)
  };
  const Case cases[] = {
      {"one day after onset", 1, 4, true, 1, 2}, {"on the onset day", 0, 4, true, 1, 1},
      {"last infectious day", 3, 4, true, 1, 4}, {"delay as long as the infectious period", 4, 4, true, 1, 0},
      {"not complying", 1, 4, true, 0, 0},       {"not ill", 1, 4, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters params = quiet_parameters();
    fix_periods(params, 1, c.I);
    params.show_illness_fraction = c.falls_ill ? kCertain : 0;
    params.days_before_send_ill_home = c.delay;
    // The quiet parameters leave the children's and all-home parameters at 0, so only this draw
    // can set ill-home compliance.
    params.send_ill_home_if_ill_person_in_household = c.complies ? kCertain : 0;
    Engine e(family(), params);
    e.community.persons[4].initial_infective = 1;
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    start_run(ctx, e.rng);
    std::int32_t day_sent = 0;
    for (std::int32_t day = 1; day <= 8; ++day) {
      run_day(ctx, e.rng, observer);
      // Only the first day on which person 4 is found at home is kept.
      if (day_sent == 0 && e.person(4).kept_home) day_sent = day;
    }
    EXPECT_EQ(day_sent, c.day_sent);
  }
}

TEST(HouseholdQuarantine, SkipsEverySettingAfterTheHousehold) {
  // Child 2 meets 3 persons of class 3 in the community (4 in the list, child not among them, all
  // available): 3 sampling draws, unless the quarantine holds.
  Parameters params = quiet_parameters();
  // A weekday and weekend rate of 3 between class 2 (the child) and class 3 yields the three
  // sampling draws.
  set_pair(params.community_contact_rate, 2, 3, 3, 3);
  params.send_all_hh_home_if_ill_person_in_household = 0.5f;
  params.days_before_send_all_hh_home = 1;
  const std::string pop = population_text(4, {{.id = 1, .household = 1, .age6 = 5, .group = 5},
                                              {.id = 2, .household = 1, .age6 = 2, .group = 2},
                                              {.id = 3, .household = 2, .age6 = 5, .group = 5},
                                              {.id = 4, .household = 3, .age6 = 5, .group = 5},
                                              {.id = 5, .household = 4, .age6 = 5, .group = 5}});
  struct Case {
    std::int32_t day;
    std::int32_t ill_count;
    std::uint64_t draws;
  };
  // Onset on day 4: quarantined from day 6 on (4 + 1 < day) while somebody is ill.
  const Case cases[] = {{5, 1, 2 * 2 + 3 + 1}, {6, 1, 2 * 2 + 1}, {6, 0, 2 * 2 + 3 + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    Engine e(pop, params);
    // With every compliance flag at 0, the quarantine can come only from the all-home parameter.
    e.run.households[1] = {.last_onset_day = 4, .ill_count = c.ill_count};  // complies with nothing
    e.run.day = c.day;
    RunContext& ctx = e.ctx();
    const std::uint64_t before = e.rng.draws();
    // Every exposure probability is 0 in the quiet parameters, so the step never infects, and only
    // the count of draws tells the cases apart.
    EXPECT_FALSE(exposure_step(ctx, e.rng, 2).infected);
    EXPECT_EQ(e.rng.draws() - before, c.draws);
  }
}

}  // namespace
}  // namespace orvane::testing
