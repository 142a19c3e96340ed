// One run: the draws of the run start and of every day, the weekend days, the hooks of the day,
// the initial infectives and the run counters.

#include "engine/simulation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_harness.hpp"
#include "engine/natural_history.hpp"

namespace orvane::testing {
namespace {

/// Household 1: two adults and a child; household 2: one adult; household 3: an old person and a
/// child. Five households are declared, so 3 x 6 compliance draws are made.
std::string three_households() {
  return population_text(5, {{.id = 11, .household = 1, .age6 = 5, .group = 5},
                             {.id = 12, .household = 1, .age6 = 5, .group = 6},
                             {.id = 13, .household = 1, .age6 = 3, .group = 3},
                             {.id = 21, .household = 2, .age6 = 5, .group = 5},
                             {.id = 31, .household = 3, .age6 = 6, .group = 9},
                             {.id = 32, .household = 3, .age6 = 1, .group = 1}});
}

TEST(RunStart, DrawsTheOffsetThreePerHouseholdIndexAndTwoPerInitialInfective) {
  struct Case {
    std::int32_t households;
    std::vector<std::int32_t> infectives;  ///< person indices
    std::uint64_t draws;
  };
  const Case cases[] = {
      {5, {}, 1 + 3 * 6},
      {3, {}, 1 + 3 * 4},  // index 0 counts although nobody lives there
      {5, {2}, 1 + 3 * 6 + 2},
      {5, {1, 4, 6}, 1 + 3 * 6 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.households);
    std::string pop = three_households();
    pop.replace(0, 1, std::to_string(c.households));
    Engine e(pop, quiet_parameters());
    for (std::int32_t i : c.infectives) e.community.persons[i].initial_infective = 1;
    const std::uint64_t before = e.rng.draws();
    RunContext& ctx = e.ctx();
    start_run(ctx, e.rng);
    EXPECT_EQ(e.rng.draws() - before, c.draws);
  }
}

TEST(RunStart, ResetsEveryPersonHouseholdAndCounterButNotTheAgeGroupTables) {
  Engine e(three_households(), quiet_parameters());
  e.community.persons[5].initial_infective = 1;
  for (std::int32_t i = 1; i <= 6; ++i) {
    e.person(i) = PersonState{.mask_factor = 0.5f,
                              .disease_day = -1,
                              .latent_period = 2,
                              .infectious_period = 4,
                              .onset_day = 9,
                              .infection_day = 9,
                              .ill = 1,
                              .ever_ill = 1,
                              .hospitalized = 1,
                              .ever_hospitalized = 1,
                              .withdrawn = 1,
                              .kept_home = 1,
                              .dead = 1};
  }
  for (HouseholdState& h : e.run.households) h = {.last_onset_day = 7, .ill_count = 2};
  e.run.run_infections = e.run.run_hospitalizations = e.run.run_deaths = 4;
  e.run.infections_by_age_group[5] = 4;
  e.run.day = 84;
  e.refresh_all();

  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  EXPECT_EQ(e.run.day, 0);
  EXPECT_EQ(e.run.run_infections, 0);
  EXPECT_EQ(e.run.run_hospitalizations, 0);
  EXPECT_EQ(e.run.run_deaths, 0);
  EXPECT_EQ(e.run.infections_by_age_group[5], 4);
  for (const HouseholdState& h : e.run.households) {
    EXPECT_EQ(h.ill_count, 0);
    EXPECT_EQ(h.last_onset_day, 0);
  }
  for (std::int32_t i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    const PersonState& p = e.person(i);
    const bool infective = i == 5;
    EXPECT_EQ(p.disease_day, infective ? 1 : 0);
    EXPECT_EQ(p.infection_day, infective ? 0 : -1);
    EXPECT_EQ(p.onset_day, 0);
    EXPECT_EQ(p.mask_factor, 0.0f);
    EXPECT_EQ(p.ill + p.ever_ill + p.hospitalized + p.ever_hospitalized + p.withdrawn + p.kept_home + p.dead,
              0);
    EXPECT_EQ(e.index().contact_status[i], 0) << "nobody is infectious or unavailable at the start";
  }
}

TEST(RunStart, InitialInfectiveDrawsTheInfectiousPeriodBeforeTheLatentPeriod) {
  Parameters params = quiet_parameters();
  params.latent_period_prob_in_differenet_day = {0.5f, 0.5f, 0};         // 1 or 2 days
  params.infectious_period_prob_in_differenet_day = {0.5f, 0.5f, 0, 0};  // 3 or 4 days
  const std::int32_t half = DrawThreshold::below(0.5f).r_limit;
  int telling_seeds = 0;  // seeds whose two draws fall on different sides of one half
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    Engine e(three_households(), params, seed);
    e.community.persons[3].initial_infective = 1;
    RandomSource replay = e.rng;
    for (int k = 0; k < 1 + 3 * 6; ++k) replay.next();
    const std::int32_t first = replay.next();
    const std::int32_t second = replay.next();
    telling_seeds += (first < half) != (second < half);
    RunContext& ctx = e.ctx();
    start_run(ctx, e.rng);
    EXPECT_EQ(e.person(3).infectious_period, first < half ? 3 : 4);
    EXPECT_EQ(e.person(3).latent_period, second < half ? 1 : 2);
  }
  EXPECT_GT(telling_seeds, 5);
}

TEST(RunDay, WithoutInfectivesEverySusceptibleStillTakesItsVisitAndInfectionDraws) {
  // Two visit draws per member of the person's own household (itself included) and the infection
  // draw, every day, although nobody can be infected.
  Engine e(three_households(), quiet_parameters(), 99);
  RecordingObserver observer(&e.rng);
  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  const std::uint64_t after_start = e.rng.draws();
  while (e.run.day != kDaysPerRun) run_day(ctx, e.rng, observer);

  constexpr std::uint64_t kPerDay = 3 * (2 * 3 + 1) + (2 * 1 + 1) + 2 * (2 * 2 + 1);
  ASSERT_EQ(observer.draws_at_day_end.size(), 84u);
  std::uint64_t previous = after_start;
  for (std::size_t d = 0; d < 84; ++d) {
    EXPECT_EQ(observer.draws_at_day_end[d] - previous, kPerDay) << "day " << d + 1;
    previous = observer.draws_at_day_end[d];
  }
  EXPECT_EQ(e.rng.draws(), previous) << "no draw after the transmission pass";
  EXPECT_EQ(observer.infections, std::vector<std::int32_t>(84, 0));
}

TEST(RunDay, SamplingDrawsFollowTheHouseholdDrawsForEverySetting) {
  // Settings whose draw count does not depend on the values drawn: sampling from a list without
  // the person itself and with nobody away takes exactly min(k, n - 1) draws.
  Parameters params = quiet_parameters();
  set_pair(params.community_contact_rate, 3, 4, 1, 1);  // class 3 meets class 4 and back
  params.nurs_work_contact_rate = {2, 2};               // staff meet 4 residents, residents 2 staff
  const std::string pop = population_text(6, {{.id = 1, .household = 1, .age6 = 5, .group = 5, .staff = 1},
                                              {.id = 2, .household = 2, .age6 = 6, .group = 9, .resident = 1},
                                              {.id = 3, .household = 3, .age6 = 6, .group = 9, .resident = 1},
                                              {.id = 4, .household = 4, .age6 = 6, .group = 9, .resident = 1},
                                              {.id = 5, .household = 5, .age6 = 6, .group = 9, .resident = 1},
                                              {.id = 6, .household = 6, .age6 = 6, .group = 9, .resident = 1},
                                              {.id = 7, .household = 6, .age6 = 5, .group = 5, .staff = 1}});
  Engine e(pop, params, 5);
  RecordingObserver observer(&e.rng);
  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  const std::uint64_t after_start = e.rng.draws();
  run_day(ctx, e.rng, observer);
  // Staff 1 and 7: household visits, 1 class-4 contact, 2 x 2 residents. Residents 2..5: household
  // visits, 1 class-3 contact, 1 staff member (2 wanted, at most n - 1 = 1). Resident 6 and staff
  // member 7 share a household: visit draws for 2 members each. Then every infection draw.
  const std::uint64_t staff_1 = 2 * 1 + 1 + 4 + 1;
  const std::uint64_t resident_alone = 2 * 1 + 1 + 1 + 1;
  const std::uint64_t resident_6 = 2 * 2 + 1 + 1 + 1;
  const std::uint64_t staff_7 = 2 * 2 + 1 + 4 + 1;
  EXPECT_EQ(observer.draws_at_day_end[0] - after_start, staff_1 + 4 * resident_alone + resident_6 + staff_7);
}

TEST(RunDay, WeekendDaysFollowTheDrawnOffset) {
  struct Case {
    std::int32_t first_result;  ///< the generator's result for the offset draw
    std::int32_t offset;
    std::vector<std::int32_t> weekend_days;  ///< of the first three weeks
  };
  const Case cases[] = {
      {0, 0, {1, 7, 8, 14, 15, 21}},
      {32767, 7, {1, 7, 8, 14, 15, 21}},  // a draw of exactly 1 gives 7, which acts as 0
      {15000, 3, {4, 5, 11, 12, 18, 19}},
      {30000, 6, {1, 2, 8, 9, 15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Engine e(three_households(), quiet_parameters());
    e.rng = stream_starting_with(c.first_result);
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    run_simulation(ctx, e.rng, observer);
    EXPECT_EQ(e.run.weekday_offset, c.offset);
    std::vector<std::int32_t> weekend_days;
    for (std::size_t d = 0; d < observer.weekend.size(); ++d)
      if (observer.weekend[d]) weekend_days.push_back(static_cast<std::int32_t>(d + 1));
    ASSERT_EQ(weekend_days.size(), 24u);
    EXPECT_EQ(std::vector<std::int32_t>(weekend_days.begin(), weekend_days.begin() + 6), c.weekend_days);
    for (std::size_t k = 2; k < weekend_days.size(); ++k)
      EXPECT_EQ(weekend_days[k], weekend_days[k - 2] + 7) << "the same weekdays every week";
  }
}

TEST(RunSimulation, RunsEightyFourDaysWithEveryHookOnceADayAndTheEndOnce) {
  Engine e(three_households(), quiet_parameters());
  RecordingObserver observer;
  RunContext& ctx = e.ctx();
  run_simulation(ctx, e.rng, observer);
  std::vector<std::int32_t> days;
  for (std::int32_t d = 1; d <= 84; ++d) days.push_back(d);
  EXPECT_EQ(observer.days, days);
  EXPECT_EQ(observer.finished, 1);
  EXPECT_EQ(observer.finished_on_day, 84);
  EXPECT_TRUE(observer.closings.empty());
}

/// Household 1: an initial infective adult who is ill from day L on and a susceptible adult whom
/// any exposure to it infects for certain; household 2: an adult nobody meets.
Engine household_with_certain_transmission(std::int32_t infective_latent) {
  Parameters params = quiet_parameters();
  fix_periods(params, infective_latent, 3);
  params.show_illness_fraction = kCertain;
  params.trans_prob[3][3] = 1.0f;
  set_pair(params.household_contact_rate, 3, 3, 1.0f, 1.0f);
  set_pair(params.household_duration, 3, 3, 1, 1);
  Engine e(population_text(2, {{.id = 1, .household = 1, .age6 = 5, .group = 4},
                               {.id = 2, .household = 1, .age6 = 5, .group = 6},
                               {.id = 3, .household = 2, .age6 = 5, .group = 7}}),
           params, 3);
  e.community.persons[1].initial_infective = 1;
  return e;
}

TEST(RunDay, APersonInfectedTodayIsLatentUntilItsOwnLatentPeriodHasPassed) {
  Engine e = household_with_certain_transmission(2);
  RecordingObserver observer;
  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  run_day(ctx, e.rng, observer);
  EXPECT_EQ(e.person(2).disease_day, 0) << "the infective is latent on day 1";
  run_day(ctx, e.rng, observer);
  EXPECT_TRUE(e.infectious(1));
  ASSERT_EQ(e.person(2).disease_day, 1) << "infected on day 2, the infective's first infectious day";
  EXPECT_EQ(e.person(2).infection_day, 2);
  EXPECT_FALSE(e.infectious(2));
  EXPECT_EQ(e.run.run_infections, 1) << "the initial infective is not counted";
  EXPECT_EQ(e.run.infections_by_age_group[6], 1);
  EXPECT_EQ(e.run.infections_by_age_group[4], 0);

  const std::int32_t latent = e.person(2).latent_period;
  for (std::int32_t day = 3; day < 2 + latent; ++day) {
    run_day(ctx, e.rng, observer);
    EXPECT_FALSE(e.infectious(2)) << "day " << day;
  }
  run_day(ctx, e.rng, observer);
  EXPECT_TRUE(e.infectious(2)) << "from day d + L on";
  EXPECT_EQ(e.person(3).disease_day, 0);
}

TEST(RunSimulation, RunCountersRestartEveryRunWhileTheAgeGroupTablesAccumulate) {
  Engine e = household_with_certain_transmission(1);
  RecordingObserver observer;
  RunContext& ctx = e.ctx();
  for (int simulation = 1; simulation <= 3; ++simulation) {
    SCOPED_TRACE(simulation);
    run_simulation(ctx, e.rng, observer);
    EXPECT_EQ(e.run.run_infections, 1);
    EXPECT_EQ(e.run.infections_by_age_group[6], simulation);
    EXPECT_EQ(e.person(2).infection_day, 1);
    EXPECT_EQ(e.person(3).infection_day, -1);
  }
}

TEST(RunSimulation, ClassStatusCopiesFollowEveryPersonThroughAnEpidemic) {
  // Community draws read each person's status byte from a copy in the order of the age-class
  // lists; every change must reach it, and the mark a sampling person puts on itself must be gone
  // after its step. 1,000 households of two: a child at school and a working adult; some adults
  // withdraw when ill.
  std::vector<Row> rows;
  const std::int32_t school_ids[] = {1, 2, 3, 4, 11, 12, 101, 102, 1001};
  for (std::int32_t h = 1; h <= 1000; ++h) {
    rows.push_back({.id = 2 * h - 1, .household = h, .age6 = 2, .group = 2, .school = school_ids[h % 9]});
    rows.push_back({.id = 2 * h, .household = h, .age6 = 5, .group = 5, .workplace = 1 + h % 80});
  }
  Parameters params = quiet_parameters();
  for (int a = 1; a <= kAgeClasses; ++a)
    for (int c = 1; c <= kAgeClasses; ++c) {
      params.trans_prob[a][c] = 0.1f;
      params.community_duration[a][c] = {1, 1};
      params.community_contact_rate[a][c] = {2, 3};
    }
  params.workplace_contact_rate = {6, 1};
  params.workplace_duration = 1;
  params.daycare_contact_rate = params.elementary_school_contact_rate = params.middle_school_contact_rate =
      params.high_school_contact_rate = {8, 0};
  params.daycare_duration = params.elementary_school_duration = params.middle_school_duration =
      params.high_school_duration = 1;
  params.show_illness_fraction = 0.6f;
  params.withdrawal_fraction_adults = 0.5f;
  Engine e(population_text(1000, rows), params, 7);
  for (std::int32_t i = 1; i <= 40; ++i)
    e.community.persons[static_cast<std::size_t>(50 * i)].initial_infective = 1;
  RecordingObserver observer;
  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  const auto check_copies = [&] {
    for (std::int32_t i = 1; i <= e.community.popsize; ++i) {
      const Person& who = e.community.persons[static_cast<std::size_t>(i)];
      ASSERT_EQ(e.index().class_status[who.age_class][e.index().class_position[i]],
                e.index().contact_status[static_cast<std::size_t>(i)])
          << "person " << i;
    }
  };
  check_copies();
  while (e.run.day != kDaysPerRun) {
    run_day(ctx, e.rng, observer);
    SCOPED_TRACE(e.run.day);
    check_copies();
  }
  EXPECT_GT(e.run.run_infections, 200);  // the epidemic changed many bytes
}

}  // namespace
}  // namespace orvane::testing
