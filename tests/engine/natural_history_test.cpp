// The course of one infection day by day: which draws each day takes, when the person is
// infectious, ill, withdrawn, hospitalized, masked and dead; the period draws.

#include "engine/natural_history.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_harness.hpp"
#include "engine/simulation.hpp"

namespace orvane::testing {
namespace {

using Days = std::set<std::int32_t>;

// One lone adult is infected on day 0 and followed for 8 days. The outcome draws (hospitalization,
// then withdrawal unless hospitalized) fall on day L + W, and the mask draw falls on day L + M.
// Each is taken only on a run day before L + I. Outcome draws taken before the onset, or for a
// person who never falls ill, change nothing.
struct Course {
  const char* name;
  std::int32_t L, I, W, M;  ///< latent, infectious, infec-days-before-withdraw, days-after-symptoms-to-wear
  bool falls_ill;
  float hospitalization;
  bool masks_on;
  // Every course also takes one draw on day L + I, the day after its last infectious day.
  std::vector<std::uint64_t> draws;  ///< by day 1..8 (infected on day 0)
  Days infectious, ill, withdrawn, hospitalized;
  std::int32_t mask_day;  ///< 0: never
  bool dies;
};

// Tracing the first course: with L 1 and I 3 the person is infectious on days 1 to 3. The onset on
// day 1 takes 1 draw. Day 2 (1 + W) takes the outcome pair plus the mask draw of day 1 + M = 2,
// which makes 3. Day 4 (L + I) takes the last draw.
const Course kCourses[] = {
    {"withdraws the day after onset",
     1,
     3,
     1,
     1,
     true,
     0.0f,
     true,
     {1, 3, 0, 1, 0, 0, 0, 0},  // onset; withdrawal pair and mask; ; death draw
     {1, 2, 3},
     {1, 2, 3},
     {2, 3},
     {},
     2,
     false},
    {"hospitalized at onset and dies",
     2,
     4,
     0,
     0,
     true,
     kCertain,
     true,
     {0, 3, 0, 0, 0, 1, 0, 0},  // onset, hospitalization (no withdrawal draw) and mask on one day
     {2, 3, 4, 5},
     {2, 3, 4, 5},
     {2, 3, 4, 5},
     {2, 3, 4, 5},
     2,
     true},
    {"withdrawal and mask days not before the end",
     3,
     3,
     3,
     3,
     true,
     kCertain,
     true,
     {0, 0, 1, 0, 0, 1, 0, 0},
     {3, 4, 5},
     {3, 4, 5},
     {},
     {},
     0,
     false},
    {"never ill: draws without effect",
     1,
     5,
     2,
     0,
     false,
     kCertain,
     true,
     {1, 0, 2, 0, 0, 1, 0, 0},  // the failed onset; both outcome draws; no mask draw
     {1, 2, 3, 4, 5},
     {},
     {},
     {},
     0,
     false},
    {"withdrawal day before the onset",
     2,
     3,
     -1,
     0,
     true,
     kCertain,
     true,
     {2, 2, 0, 0, 1, 0, 0, 0},  // both outcome draws while not ill yet; onset and mask
     {2, 3, 4},
     {2, 3, 4},
     {},
     {},
     2,
     false},
    {"withdrawal day before the first day",
     1,
     4,
     -1,
     2,
     true,
     kCertain,
     true,
     {1, 0, 1, 0, 1, 0, 0, 0},
     {1, 2, 3, 4},
     {1, 2, 3, 4},
     {},
     {},
     3,
     false},
    {"mask on the last infectious day",
     1,
     3,
     5,
     2,
     true,
     kCertain,
     true,
     {1, 0, 1, 1, 0, 0, 0, 0},
     {1, 2, 3},
     {1, 2, 3},
     {},
     {},
     3,
     false},
    {"masks switched off still draw",
     1,
     3,
     1,
     1,
     true,
     0.0f,
     false,
     {1, 3, 0, 1, 0, 0, 0, 0},
     {1, 2, 3},
     {1, 2, 3},
     {2, 3},
     {},
     0,
     false},
};

TEST(InfectionCourse, DayByDay) {
  for (const Course& c : kCourses) {
    SCOPED_TRACE(c.name);
    Parameters params = quiet_parameters();
    fix_periods(params, c.L, c.I);
    params.infec_days_before_withdraw = c.W;
    params.days_after_symptoms_to_wear = c.M;
    params.show_illness_fraction = c.falls_ill ? kCertain : 0.0f;
    params.hospitalization_given_illness.fill(c.hospitalization);
    // Above the hospitalization probability every hospitalized person dies; with a probability of 0
    // the quotient is undefined and must not matter.
    params.death_given_illness.fill(c.hospitalization == 0.0f ? 0.05f : 2 * kCertain);
    // With withdrawal certain, any withdrawal draw taken while ill withdraws the person. The
    // hospitalized course shows that hospitalization also counts as withdrawn without a withdrawal
    // draw of its own.
    params.withdrawal_fraction_adults = kCertain;
    params.face_masks_intervention = c.masks_on ? 1 : 0;
    params.face_masks_compliance = kCertain;
    params.face_mask_effectiveness = 0.5f;
    Engine e(population_text(1, {{.id = 1, .household = 1, .age6 = 5, .group = 5}}), params);
    e.community.persons[1].initial_infective = 1;
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    start_run(ctx, e.rng);
    // The periods are drawn in start_run, and fix_periods makes those draws certain.
    ASSERT_EQ(e.person(1).latent_period, c.L);
    ASSERT_EQ(e.person(1).infectious_period, c.I);

    Days infectious, ill, withdrawn, hospitalized;
    std::int32_t mask_day = 0;
    for (std::int32_t day = 1; day <= 8; ++day) {
      const std::uint64_t before = e.rng.draws();
      run_day(ctx, e.rng, observer);
      // The infected person is the only person, so each day's count of draws comes from its course
      // alone.
      EXPECT_EQ(e.rng.draws() - before, c.draws[day - 1]) << "draws on day " << day;
      const PersonState& p = e.person(1);
      const std::uint8_t status = e.index().contact_status[1];
      if (e.infectious(1)) infectious.insert(day);
      if (p.ill) ill.insert(day);
      if (p.withdrawn) withdrawn.insert(day);
      if (p.hospitalized) hospitalized.insert(day);
      // The contact status byte of the index must follow ill and withdrawn on every day.
      EXPECT_EQ(p.ill != 0, (status & contact_status::kIll) != 0);
      EXPECT_EQ(p.withdrawn != 0, (status & contact_status::kWithdrawn) != 0);
      EXPECT_EQ(e.run.households[1].ill_count, p.ill ? 1 : 0) << "day " << day;
      // The factor only matters while the person can infect; it is not cleared when the infection ends.
      if (p.mask_factor != 0 && p.disease_day > 0) {
        EXPECT_EQ(mask_day, 0) << "a second mask day";
        EXPECT_EQ(p.mask_factor, 0.5f);
        mask_day = day;
      }
      if (p.disease_day > 0) {
        EXPECT_EQ(p.mask_factor != 0, (status & contact_status::kMasked) != 0);
      }
    }
    EXPECT_EQ(infectious, c.infectious);
    EXPECT_EQ(ill, c.ill);
    EXPECT_EQ(withdrawn, c.withdrawn);
    EXPECT_EQ(hospitalized, c.hospitalized);
    EXPECT_EQ(mask_day, c.mask_day);
    const PersonState& p = e.person(1);
    // The longest course ends on day 6 (L + I), so every course is over by day 8.
    EXPECT_EQ(p.disease_day, -1);
    EXPECT_EQ(p.dead != 0, c.dies);
    EXPECT_EQ(e.run.run_deaths, c.dies ? 1 : 0);
    EXPECT_EQ(e.run.deaths_by_age_group[5], c.dies ? 1 : 0);
    EXPECT_EQ(e.run.run_hospitalizations, c.hospitalized.empty() ? 0 : 1);
    EXPECT_EQ(p.ever_hospitalized != 0, !c.hospitalized.empty());
    EXPECT_EQ(p.ever_ill != 0, c.falls_ill);
    if (c.falls_ill) {
      // Infected on day 0, the person's onset day equals its latent period.
      EXPECT_EQ(p.onset_day, c.L);
      EXPECT_EQ(e.run.households[1].last_onset_day, c.L);
    }
    EXPECT_EQ(p.dead != 0, (e.index().contact_status[1] & contact_status::kDead) != 0);
  }
}

// Age6 1 to 4 (classes 1 and 2) take the children's fraction, and age6 5 and 6 (classes 3 and 4)
// take the adults'. The group stays 3, so only the file's age column varies. With L 1 and W 1 the
// withdrawal draw falls on day 2, so two days suffice.
TEST(InfectionCourse, WithdrawalFollowsTheAgeClassOfThePerson) {
  struct Case {
    std::int32_t age6;
    float children, adults;
    bool withdrawn;
  };
  const Case cases[] = {
      {1, kCertain, 0, true}, {3, kCertain, 0, true},  {5, kCertain, 0, false},
      {6, 0, kCertain, true}, {2, 0, kCertain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age6);
    Parameters params = quiet_parameters();
    fix_periods(params, 1, 4);
    params.show_illness_fraction = kCertain;
    params.infec_days_before_withdraw = 1;
    params.withdrawal_fraction_children = c.children;
    params.withdrawal_fraction_adults = c.adults;
    Engine e(population_text(1, {{.id = 1, .household = 1, .age6 = c.age6, .group = 3}}), params);
    e.community.persons[1].initial_infective = 1;
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    start_run(ctx, e.rng);
    run_day(ctx, e.rng, observer);
    run_day(ctx, e.rng, observer);
    EXPECT_EQ(e.person(1).withdrawn != 0, c.withdrawn);
  }
}

// Each period compares one generator result with running sums of its probabilities, and the first
// sum above the result chooses the period. If no sum is above it, the longest period is chosen,
// and the last probability is never added. For example, 16383 lies just below half of 32767: the
// latent sums 0.25, 0.5 give L 2, and the infectious sums 0.25, 0.5 give I 4. 24000 is about 0.73,
// past 0.5 but below 0.75, so L 3 and I 5.
TEST(PeriodDraws, UseTheRunningSumsAndNeverTheLastProbability) {
  struct Case {
    std::array<float, 3> latent;
    std::array<float, 4> infectious;
    std::int32_t result;  ///< the generator's result for both draws
    std::int32_t L, I;
  };
  const Case cases[] = {
      {{1, 0, 0}, {1, 0, 0, 0}, 0, 1, 3},
      {{1, 0, 0}, {1, 0, 0, 0}, 32766, 1, 3},
      {{1, 0, 0}, {1, 0, 0, 0}, 32767, 3, 6},  // a draw of exactly 1 is below no sum of 1
      {{0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f}, 16383, 2, 4},
      {{0.25f, 0.25f, 0.5f}, {0.25f, 0.25f, 0.25f, 0.25f}, 24000, 3, 5},
      {{0.25f, 0.25f, 0}, {0.25f, 0.25f, 0.25f, 0}, 30000, 3, 6},  // the last value is never read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Parameters params = quiet_parameters();
    params.latent_period_prob_in_differenet_day = c.latent;
    params.infectious_period_prob_in_differenet_day = c.infectious;
    const DrawThresholds draws(params);
    RandomSource rng = stream_starting_with(c.result);
    EXPECT_EQ(draw_latent_period(draws, rng), c.L);
    // A fresh stream lets the infectious draw see the same result as the latent one.
    rng = stream_starting_with(c.result);
    EXPECT_EQ(draw_infectious_period(draws, rng), c.I);
  }
}

}  // namespace
}  // namespace orvane::testing
