// Exposure of one susceptible person: who exposes it in the household and on visits, who counts as
// a sampled contact, which settings a person has, and the draws each takes. Every exposure here
// has q = 1, so a weight above 0 infects for certain and a weight of 0 not at all.

#include "engine/transmission.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/contact_sampling.hpp"
#include "engine/engine_harness.hpp"

namespace orvane::testing {
namespace {

/// Every exposure between adults of class 3 and 4 has probability 1 and weight 1.
Parameters certain_exposures() {
  Parameters p = quiet_parameters();
  for (int a = 3; a <= 4; ++a)
    for (int c = 3; c <= 4; ++c) {
      p.trans_prob[a][c] = 1.0f;
      set_pair(p.household_contact_rate, a, c, 1.0f, 1.0f);
      set_pair(p.household_duration, a, c, 1, 1);
      set_pair(p.community_duration, a, c, 1, 1);
    }
  p.infectiousness_factor_when_not_ill = 1.0f;
  p.hosp_fam_duration = {1, 1};
  p.nurs_fam_duration = {1, 1};
  p.withdrawn_home_contact_duration_percentage = 0.5f;
  return p;
}

/// Infectious today: day 3 of an infection with a latent period of 1 day.
PersonState infectious(bool ill = true) {
  return PersonState{.disease_day = 3,
                     .latent_period = 1,
                     .infectious_period = 4,
                     .infection_day = 1,
                     .ill = static_cast<std::uint8_t>(ill)};
}

TEST(HouseholdExposure, WhoExposesTheHousehold) {
  struct Case {
    const char* name;
    PersonState member;
    std::int32_t member_resident;
    void (*tune)(Parameters&);
    bool susceptible_kept_home;
    bool infected;
  };
  const auto none = [](Parameters&) {};
  const Case cases[] = {
      {"infectious and ill", infectious(), 0, none, false, true},
      {"infectious, not ill", infectious(false), 0, none, false, true},
      {"not ill, factor 0", infectious(false), 0,
       [](Parameters& p) { p.infectiousness_factor_when_not_ill = 0; }, false, false},
      {"latent", PersonState{.disease_day = 1, .latent_period = 1, .infectious_period = 4}, 0, none, false,
       false},
      {"removed", PersonState{.disease_day = -1, .latent_period = 1, .infectious_period = 4}, 0, none, false,
       false},
      {"hospitalized, no visit",
       PersonState{.disease_day = 3,
                   .latent_period = 1,
                   .infectious_period = 4,
                   .ill = 1,
                   .hospitalized = 1,
                   .withdrawn = 1},
       0, none, false, false},
      {"hospitalized, visited",
       PersonState{.disease_day = 3,
                   .latent_period = 1,
                   .infectious_period = 4,
                   .ill = 1,
                   .hospitalized = 1,
                   .withdrawn = 1},
       0,
       [](Parameters& p) {
         p.hosp_fam_contact_rate = {3, 3};
       },
       false, true},
      {"withdrawn, half weight",
       PersonState{.disease_day = 3, .latent_period = 1, .infectious_period = 4, .ill = 1, .withdrawn = 1}, 0,
       none, false, true},
      {"withdrawn, weight 0",
       PersonState{.disease_day = 3, .latent_period = 1, .infectious_period = 4, .ill = 1, .withdrawn = 1}, 0,
       [](Parameters& p) { p.withdrawn_home_contact_duration_percentage = 0; }, false, false},
      {"kept home, weight 0",
       PersonState{.disease_day = 3, .latent_period = 1, .infectious_period = 4, .ill = 1, .kept_home = 1}, 0,
       [](Parameters& p) { p.withdrawn_home_contact_duration_percentage = 0; }, false, false},
      {"household weight 0", infectious(), 0,
       [](Parameters& p) { set_pair(p.household_duration, 3, 4, 0, 0); }, false, false},
      {"masked, full effect",
       PersonState{
           .mask_factor = 1.0f, .disease_day = 3, .latent_period = 1, .infectious_period = 4, .ill = 1},
       0, [](Parameters& p) { p.face_mask_effectiveness = 1.0f; }, false, false},
      {"nursing-home resident, no visit", infectious(), 1, none, false, false},
      {"nursing-home resident, visited", infectious(), 1,
       [](Parameters& p) {
         p.nurs_fam_contact_rate = {3, 3};
       },
       false, true},
      {"resident value 2, visited", infectious(), 2,
       [](Parameters& p) {
         p.nurs_fam_contact_rate = {3, 3};
       },
       false, false},
      {"the susceptible itself kept home", infectious(), 0, none, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters params = certain_exposures();
    c.tune(params);
    // Susceptible adult 1 (class 3) and member 2 (class 4) in household 1.
    Engine e(
        population_text(1, {{.id = 1, .household = 1, .age6 = 5, .group = 5},
                            {.id = 2, .household = 1, .age6 = 6, .group = 9, .resident = c.member_resident}}),
        params);
    e.run.day = 4;  // the statuses are today's, as the progression pass leaves them
    e.person(2) = c.member;
    e.refresh(2);
    e.person(1).kept_home = c.susceptible_kept_home ? 1 : 0;
    e.refresh(1);
    RunContext& ctx = e.ctx();
    const std::uint64_t before = e.rng.draws();
    RandomSource stepped = e.rng;
    EXPECT_EQ(exposure_step(ctx, e.rng, 1).infected, c.infected);
    // Two visit draws for each of the two members, the infection draw, and the period draws;
    // where nobody at home is infectious the visit draws are jumped over, to the same state.
    EXPECT_EQ(e.rng.draws() - before, 2u * 2u + 1u + (c.infected ? 2u : 0u));
    while (stepped.draws() < e.rng.draws()) stepped.next();
    EXPECT_EQ(e.rng.state(), stepped.state());
    EXPECT_EQ(e.person(1).disease_day, c.infected ? 1 : 0);
  }
}

TEST(CommunityExposure, ASampledNursingHomeResidentExposesNobody) {
  for (const std::int32_t resident : {0, 1, 2}) {
    SCOPED_TRACE(resident);
    Parameters params = certain_exposures();
    set_pair(params.community_contact_rate, 3, 4, 1, 1);
    // Adult 1 meets one of the two infectious old persons 2 and 3 of other households.
    Engine e(population_text(3, {{.id = 1, .household = 1, .age6 = 5, .group = 5},
                                 {.id = 2, .household = 2, .age6 = 6, .group = 9, .resident = resident},
                                 {.id = 3, .household = 3, .age6 = 6, .group = 9, .resident = resident}}),
             params);
    for (std::int32_t m : {2, 3}) {
      e.person(m) = infectious();
      e.refresh(m);
    }
    e.run.day = 4;
    RunContext& ctx = e.ctx();
    const std::uint64_t before = e.rng.draws();
    const bool infected = exposure_step(ctx, e.rng, 1).infected;
    EXPECT_EQ(infected, resident == 0);
    EXPECT_EQ(e.rng.draws() - before, 2u + 1u + 1u + (infected ? 2u : 0u));
  }
}

TEST(CommunityExposure, DrawsLikeTheGeneralSamplingRuleWhereverTheFirstRejectionFalls) {
  // The community calls run as one loop until a draw is rejected; the general rule must take over
  // at that draw, and the calls after it follow one by one. 1,100 or 1,057 (7 x 151) adults of class 3
  // and 100 or 98 (2 x 7 x 7) of class 4, each alone at home; some kept home. The loop finds a draw's
  // byte without the test for a whole quotient except in the calls from the first to the last whose
  // list length shares a factor with 32767, as 1,100 and 100 do not.
  struct Case {
    const char* name;
    std::int32_t rate_3, rate_4;
    std::int32_t away_every;  ///< every away_every-th person is kept home; 0 for nobody
  };
  const Case cases[] = {
      {"one contact each, a third away", 1, 1, 3},
      {"several, a third away", 7, 5, 3},
      {"several, one in fifty away", 25, 40, 50},
      {"more than 1001 wanted, nobody away", 1050, 150, 0},
      {"more than 1001 wanted, one in a hundred away", 1050, 99, 100},
      {"nobody wanted", 0, 0, 3},
      // The calls of a step run as one loop only up to a fixed number of draws.
      {"as many as run together, one in fifty away", kCommunityDrawsRunTogether / 2,
       kCommunityDrawsRunTogether / 2, 50},
      {"one more than run together, one in fifty away", kCommunityDrawsRunTogether / 2 + 1,
       kCommunityDrawsRunTogether / 2, 50},
      {"the first call whole, the second rejects", 3, kCommunityDrawsRunTogether - 3, 20},
  };
  struct Lengths {
    std::int32_t class_3, class_4;
    std::int32_t tested_calls_begin,
        tested_calls_end;  ///< the calls that take the test (class c is call c - 1)
  };
  const Lengths lengths[] = {{1100, 100, 0, 0}, {1057, 100, 2, 3}, {1100, 98, 3, 4}, {1057, 98, 2, 4}};
  for (const auto [class_3, class_4, tested_calls_begin, tested_calls_end] : lengths) {
    const std::int32_t everybody = class_3 + class_4;
    std::vector<Row> rows;
    for (std::int32_t id = 1; id <= everybody; ++id)
      rows.push_back(
          {.id = id, .household = id, .age6 = id <= class_3 ? 5 : 6, .group = id <= class_3 ? 5 : 9});
    const std::string population = population_text(everybody, rows);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(class_3);
      SCOPED_TRACE(class_4);
      Parameters params = quiet_parameters();
      set_pair(params.community_contact_rate, 3, 3, c.rate_3, c.rate_3);
      set_pair(params.community_contact_rate, 3, 4, c.rate_4, c.rate_4);
      for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Engine e(population, params, seed);
        e.run.day = 1;
        for (std::int32_t m = 2; m <= everybody; ++m) {
          e.person(m).kept_home = c.away_every != 0 && m % c.away_every == 0;
          e.refresh(m);
        }
        RandomSource expected = e.rng;
        expected.skip(2);  // the person's own two visit draws
        const std::uint8_t* status = e.index().contact_status.data();
        sample_contacts(expected, 1, e.community.class_members[3], c.rate_3, status, [](std::int32_t) {});
        sample_contacts(expected, 1, e.community.class_members[4], c.rate_4, status, [](std::int32_t) {});
        expected.next();  // the infection draw
        RunContext& ctx = e.ctx();
        const CommunityPlan& plan = e.index().community_plans[3][0];
        if (plan.draw_count >= 0 && tested_calls_begin != tested_calls_end) {
          const auto call_begin = [&](std::int32_t call) {
            return call < kAgeClasses ? plan.first_draw[call] : plan.draw_count;
          };
          ASSERT_EQ(plan.tested_begin, call_begin(tested_calls_begin));
          ASSERT_EQ(plan.tested_end, call_begin(tested_calls_end));
        } else if (plan.draw_count >= 0) {
          ASSERT_EQ(plan.tested_begin, plan.tested_end);
        }
        exposure_step(ctx, e.rng, 1);
        ASSERT_EQ(e.rng.draws(), expected.draws()) << "seed " << seed;
        ASSERT_EQ(e.rng.state(), expected.state()) << "seed " << seed;
      }
    }
  }
}

TEST(WorkplaceExposure, DrawsLikeTheGeneralSamplingRuleForEveryKindOfListLength) {
  // A workplace whose length shares no factor with 32767 = 7 x 31 x 151 finds its draws' members
  // without the test for a whole quotient; the others keep it. Some co-workers are kept home.
  const std::int32_t lengths[] = {100, 98, 93, 151, 217};
  for (const std::int32_t n : lengths) {
    SCOPED_TRACE(n);
    std::vector<Row> rows;
    for (std::int32_t id = 1; id <= n; ++id) rows.push_back({.id = id, .household = id, .workplace = 1});
    const std::string population = population_text(n, rows);
    for (const std::int32_t rate : {3, 40, 1050}) {
      Parameters params = quiet_parameters();
      params.workplace_contact_rate = {rate, rate};
      for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        Engine e(population, params, seed);
        e.run.day = 1;
        for (std::int32_t m = 2; m <= n; ++m) {
          e.person(m).kept_home = m % 7 == 0;
          e.refresh(m);
        }
        RandomSource expected = e.rng;
        expected.skip(2);  // the person's own two visit draws
        sample_contacts(expected, 1, e.community.workplaces.of(1), rate, e.index().contact_status.data(),
                        [](std::int32_t) {});
        expected.next();  // the infection draw
        RunContext& ctx = e.ctx();
        exposure_step(ctx, e.rng, 1);
        ASSERT_EQ(e.rng.draws(), expected.draws()) << "rate " << rate << " seed " << seed;
        ASSERT_EQ(e.rng.state(), expected.state()) << "rate " << rate << " seed " << seed;
      }
    }
  }
}

TEST(CommunityExposure, ALongListReadsItsStatusByGeneratorValueAndDrawsLikeTheGeneralRule) {
  // 70,000 adults of class 3 (a list long enough for a status table by generator value) and 100 of
  // class 4, each alone at home; some kept home. The person sampling is the one its first community
  // draw finds, so that drawing itself must end the plain loop through the table as well.
  constexpr std::int32_t kLong = 70'000, kPopulation = kLong + 100;
  static_assert(kLong >= static_cast<std::int32_t>(kDrawTableListSize));
  struct Case {
    const char* name;
    std::int32_t rate_3, rate_4;
    std::int32_t away_every;
  };
  const Case cases[] = {
      {"several, a third away", 7, 5, 3},
      {"several, one in fifty away", 25, 40, 50},
      {"more than 1001 wanted, one in a hundred away", 1050, 99, 100},
  };
  std::vector<Row> rows;
  for (std::int32_t id = 1; id <= kPopulation; ++id)
    rows.push_back({.id = id, .household = id, .age6 = id <= kLong ? 5 : 6, .group = id <= kLong ? 5 : 9});
  const std::string population = population_text(kPopulation, rows);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters params = quiet_parameters();
    set_pair(params.community_contact_rate, 3, 3, c.rate_3, c.rate_3);
    set_pair(params.community_contact_rate, 3, 4, c.rate_4, c.rate_4);
    Engine e(population, params);
    e.run.day = 1;
    for (std::int32_t m = 1; m <= kPopulation; ++m) {
      e.person(m).kept_home = c.away_every != 0 && m % c.away_every == 0;
      e.refresh(m);
    }
    const std::vector<std::int32_t>& list = e.community.class_members[3];
    const FixedPointScale scale(kLong);
    ASSERT_EQ(e.index().class_status[3].size(), std::size_t{kDrawMax} + 2);
    for (std::int32_t r = 0; r <= kDrawMax; ++r)
      ASSERT_EQ(
          e.index().class_status[3][static_cast<std::size_t>(r)],
          e.index().contact_status[static_cast<std::size_t>(list[static_cast<std::size_t>(scale.index(r))])])
          << "value " << r;
    for (std::uint32_t seed = 1; seed <= 30; ++seed) {
      RandomSource start;
      start.seed(seed);
      RandomSource probe = start;
      probe.skip(2);  // the person's own two visit draws
      const std::int32_t self = list[static_cast<std::size_t>(scale.index(probe.next()))];
      if (e.person(self).kept_home) continue;
      RandomSource expected = start;
      expected.skip(2);
      const std::uint8_t* status = e.index().contact_status.data();
      sample_contacts(expected, self, list, c.rate_3, status, [](std::int32_t) {});
      sample_contacts(expected, self, e.community.class_members[4], c.rate_4, status, [](std::int32_t) {});
      expected.next();  // the infection draw
      e.rng = start;
      RunContext& ctx = e.ctx();
      exposure_step(ctx, e.rng, self);
      ASSERT_EQ(e.rng.draws(), expected.draws()) << "seed " << seed;
      ASSERT_EQ(e.rng.state(), expected.state()) << "seed " << seed;
      ASSERT_EQ(e.index().class_status[3][e.index().class_position[static_cast<std::size_t>(self)]],
                e.index().contact_status[static_cast<std::size_t>(self)]);  // the mark is gone
    }
  }
}

TEST(PrefetchExposure, ReadsOnlyInsideTheTownAndChangesNothing) {
  // Pupils, workers and persons with neither, up to the last person, where the persons ahead lie
  // beyond the town (the sanitizer build checks the reads).
  std::vector<Row> rows;
  for (std::int32_t id = 1; id <= 60; ++id)
    rows.push_back({.id = id,
                    .household = id,
                    .age6 = id % 3 == 0 ? 3 : 5,
                    .group = id % 3 == 0 ? 2 : 5,
                    .school = id % 3 == 0 ? 1001 : 0,
                    .workplace = id % 3 == 1 ? 1 + id % 8 : 0});
  Engine e(population_text(100, rows), quiet_parameters());
  RunContext& ctx = e.ctx();
  const RandomSource before = e.rng;
  for (std::int32_t i = 0; i <= e.community.popsize; ++i) ContactIndex::prefetch(ctx.community, i);
  EXPECT_EQ(e.rng.state(), before.state());
  EXPECT_EQ(e.rng.draws(), before.draws());
}

TEST(SettingDraws, WorkplaceOnlyWithoutASchoolIdAndNursingHomeGroupsByRole) {
  // Co-worker 2, housemate 3 and residents 5 and 8 are kept home: every sampling call that can only
  // find them takes its 1001 draws. 100 households: 8 workplaces and one high school (id 1001).
  Parameters params = quiet_parameters();
  params.workplace_contact_rate = {3, 3};
  params.nursing_contact_rate = {1, 1};
  params.nurs_work_contact_rate = {1, 1};
  params.nurs_fam_contact_rate = {1, 1};
  params.high_school_contact_rate = {0, 0};
  struct Case {
    const char* name;
    Row person;
    std::uint64_t draws;
  };
  const Case cases[] = {
      {"worker", {.id = 1, .household = 1, .age6 = 5, .group = 5, .workplace = 1}, 4 + 1001 + 1},
      {"worker with a school id",
       {.id = 1, .household = 1, .age6 = 5, .group = 5, .school = 1001, .workplace = 1},
       4 + 1},
      {"worker with a school id beyond the levels",
       {.id = 1, .household = 1, .age6 = 5, .group = 5, .school = 10001, .workplace = 1},
       4 + 1},
      // Among residents 1, 5 and 8; with one of staff 6 and 7; with household adults 3 and 1.
      {"resident", {.id = 1, .household = 1, .age6 = 6, .group = 9, .resident = 1}, 4 + 1001 + 1 + 1001 + 1},
      // Twice the staff rate, at most n - 1 = 1 of residents 5 and 8.
      {"staff member", {.id = 1, .household = 1, .age6 = 5, .group = 5, .staff = 1}, 4 + 1001 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(population_text(100, {c.person,
                                   {.id = 2, .household = 2, .age6 = 5, .group = 5, .workplace = 1},
                                   {.id = 3, .household = 1, .age6 = 5, .group = 5},
                                   {.id = 4, .household = 4, .age6 = 5, .group = 5},
                                   {.id = 5, .household = 5, .age6 = 6, .group = 9, .resident = 1},
                                   {.id = 6, .household = 6, .age6 = 5, .group = 5, .staff = 1},
                                   {.id = 7, .household = 7, .age6 = 5, .group = 5, .staff = 1},
                                   {.id = 8, .household = 8, .age6 = 6, .group = 9, .resident = 1}}),
             params);
    for (std::int32_t m : {2, 3, 5, 8}) {
      e.person(m).kept_home = 1;
      e.refresh(m);
    }
    e.run.day = 1;
    RunContext& ctx = e.ctx();
    const std::uint64_t before = e.rng.draws();
    exposure_step(ctx, e.rng, 1);
    EXPECT_EQ(e.rng.draws() - before, c.draws);
  }
}

}  // namespace
}  // namespace orvane::testing
