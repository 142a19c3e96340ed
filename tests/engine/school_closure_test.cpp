// Community-wide school closure: the threshold test, closing every school with its record index
// within the level, counting down, lengths 0 and negative, and the reset at every run start.

#include "engine/school_closure.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine_harness.hpp"
#include "engine/simulation.hpp"
#include "engine/transmission.hpp"

namespace orvane::testing {
namespace {

using Closing = std::tuple<SchoolLevel, std::int32_t, std::int32_t>;

/// 1000 households give 4 daycares, 2 elementary, 2 middle and 1 high school.
constexpr std::int32_t kTownHouseholds = 1000;

// Builds a town of `persons` lone adults (age class 5), each in their own household, so nobody
// attends school. It declares kTownHouseholds households, so the school counts come from 1000 and
// not from the number of persons.
std::string town_of(std::int32_t persons) {
  std::vector<Row> rows;
  for (std::int32_t i = 1; i <= persons; ++i)
    rows.push_back({.id = i, .household = i, .age6 = 5, .group = 5});
  return population_text(kTownHouseholds, rows);
}

// Lists the nine closings a 1000-household town announces, in the order they are expected: daycare
// records 1 to 4, elementary 1 to 2, middle 1 to 2, then high 1, all on the same day.
std::vector<Closing> every_school_closed_on(std::int32_t day) {
  std::vector<Closing> all;
  for (std::int32_t k = 1; k <= 4; ++k) all.emplace_back(SchoolLevel::kDaycare, k, day);
  for (std::int32_t k = 1; k <= 2; ++k) all.emplace_back(SchoolLevel::kElementary, k, day);
  for (std::int32_t k = 1; k <= 2; ++k) all.emplace_back(SchoolLevel::kMiddle, k, day);
  all.emplace_back(SchoolLevel::kHigh, 1, day);
  return all;
}

// With 1000 persons the share is infections / 1000, compared against the float threshold. For
// example, 0.1f is slightly above 0.1, so 100 infections (0.100) stay below it and 101 reach it. A
// zero threshold is met by zero infections, and a threshold above 1 is never met.
TEST(SchoolClosingTest, ComparesTheShareInfectedWithTheSinglePrecisionThreshold) {
  struct Case {
    float threshold;
    std::int32_t infections;
    std::int32_t flag;
  };
  const Case cases[] = {
      {0.1f, 100, 0},  // 0.1f lies a little above one tenth
      {0.1f, 101, 1},  {0.0f, 0, 1},    {1.0f, 1000, 1}, {1.0f, 999, 0}, {1.5f, 1000, 0},
      {0.25f, 250, 1}, {0.25f, 249, 0}, {0.001f, 2, 1},  {0.001f, 1, 0},  // 0.001f lies above one thousandth
                                                                          // too
  };
  Engine e(town_of(1000), quiet_parameters());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threshold) + " with " + std::to_string(c.infections));
    e.params.illness_incidence_to_close_schools = c.threshold;
    e.run.run_infections = c.infections;
    // Starting each case from the opposite flag shows that the call writes both 0 and 1, rather
    // than only ever raising the flag.
    e.run.school_closing_flag = 1 - c.flag;
    RunContext& ctx = e.ctx();
    test_school_closing(ctx);
    EXPECT_EQ(e.run.school_closing_flag, c.flag);
  }
}

TEST(ApplySchoolClosing, ClosesEverySchoolOfEveryLevelAndAnnouncesItsRecordIndex) {
  // Zero and negative lengths close schools just like positive ones. Every level and record from
  // index 1 on gets exactly the configured length as its count of days left.
  for (const std::int32_t length : {14, 1, 0, -3}) {
    SCOPED_TRACE(length);
    Parameters params = quiet_parameters();
    params.close_schools_length = length;
    Engine e(town_of(3), params);
    e.run.day = 9;
    e.run.school_closing_flag = 1;
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    apply_school_closing(ctx, observer);
    EXPECT_EQ(observer.closings, every_school_closed_on(9)) << "the same messages whatever the length";
    for (int level = 1; level < kSchoolLevels; ++level)
      for (std::size_t k = 1; k < e.run.closed_days_left[level].size(); ++k)
        EXPECT_EQ(e.run.closed_days_left[level][k], length);
    // Applying the closures leaves the flag set.
    EXPECT_EQ(e.run.school_closing_flag, 1);
  }
}

TEST(ApplySchoolClosing, CountsDownToReopeningButANegativeLengthNeverReopens) {
  struct Case {
    std::int32_t length;
    std::vector<std::int32_t> left;  ///< days left after the closing day and each later day
  };
  // With length 3, the closing day sets 3, and each later day lowers the count by one until it
  // reaches 0 and stays there. With length -2 the count keeps falling (-3, -4, ...) and never
  // reaches 0, so those schools never reopen.
  const Case cases[] = {
      {3, {3, 2, 1, 0, 0, 0}},
      {1, {1, 0, 0, 0, 0, 0}},
      {0, {0, 0, 0, 0, 0, 0}},
      {-2, {-2, -3, -4, -5, -6, -7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Parameters params = quiet_parameters();
    params.close_schools_length = c.length;
    Engine e(town_of(3), params);
    RecordingObserver observer;
    RunContext& ctx = e.ctx();
    std::vector<std::int32_t> left;
    for (std::int32_t day = 1; day <= 6; ++day) {
      e.run.day = day;
      // The flag is raised on day 1 only, so later days show only the countdown and no new
      // closing.
      e.run.school_closing_flag = day == 1 ? 1 : 0;
      apply_school_closing(ctx, observer);
      // Middle-school record 2 is sampled; the loop below checks that every other record holds the
      // same count.
      left.push_back(e.run.closed_days_left[static_cast<int>(SchoolLevel::kMiddle)][2]);
      for (int level = 1; level < kSchoolLevels; ++level)
        for (std::size_t k = 1; k < e.run.closed_days_left[level].size(); ++k)
          EXPECT_EQ(e.run.closed_days_left[level][k], left.back()) << "all schools alike";
    }
    EXPECT_EQ(left, c.left);
    // Nine announcements is one per school of the 1000-household town, and they come only from day
    // 1.
    EXPECT_EQ(observer.closings.size(), 9u) << "announced on the closing day only";
  }
}

TEST(ApplySchoolClosing, AClosedSchoolGivesItsPupilsNoSchoolContacts) {
  // Pupil 1 and classmate 2 (kept home) attend school id 12, elementary record 2; pupil 3 goes to
  // record 1. An open school costs pupil 1 its 1001 sampling draws; a closed one none.
  Parameters params = quiet_parameters();
  params.elementary_school_contact_rate = {2, 2};
  const std::string pop =
      population_text(kTownHouseholds, {{.id = 1, .household = 1, .age6 = 3, .group = 2, .school = 12},
                                        {.id = 2, .household = 2, .age6 = 3, .group = 2, .school = 12},
                                        {.id = 3, .household = 3, .age6 = 3, .group = 2, .school = 11}});
  struct Case {
    const char* name;
    std::int32_t record_1, record_2;  ///< days left of elementary records 1 and 2
    std::uint64_t draws;
  };
  // Pupil 1 lives alone, so it takes 2 household-visit draws, then 1001 sampling draws if its
  // school is open, then 1 infection draw. Any nonzero count on record 2, including a negative
  // one, removes the sampling draws. Closing record 1 does not affect record 2.
  const Case cases[] = {
      {"open", 0, 0, 2 + 1001 + 1},
      {"closed", 0, 3, 2 + 1},
      {"closed with a negative count", 0, -1, 2 + 1},
      {"another school closed", 5, 0, 2 + 1001 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(pop, params);
    // Keeping classmate 2 home means no one else at school 12 is available to pupil 1. The refresh
    // is called right after the change so the engine's derived state reflects it.
    e.person(2).kept_home = 1;
    e.refresh(2);
    auto& elementary = e.run.closed_days_left[static_cast<int>(SchoolLevel::kElementary)];
    elementary[1] = c.record_1;
    elementary[2] = c.record_2;
    e.run.day = 1;
    RunContext& ctx = e.ctx();
    const std::uint64_t before = e.rng.draws();
    exposure_step(ctx, e.rng, 1);
    EXPECT_EQ(e.rng.draws() - before, c.draws);
  }
}

// Every count, index 0 included, is set to 7 and the flag is raised, so that the run start is seen
// to clear all of them.
TEST(RunStart, ReopensEverySchoolAndClearsTheFlag) {
  Parameters params = quiet_parameters();
  params.close_schools_length = 14;
  Engine e(town_of(3), params);
  for (auto& level : e.run.closed_days_left)
    for (std::int32_t& left : level) left = 7;
  e.run.school_closing_flag = 1;
  RunContext& ctx = e.ctx();
  start_run(ctx, e.rng);
  EXPECT_EQ(e.run.school_closing_flag, 0);
  for (const auto& level : e.run.closed_days_left)
    for (const std::int32_t left : level) EXPECT_EQ(left, 0);
}

/// Logs the hooks of a run in order.
class HookLog : public RecordingObserver {
 public:
  // Each hook first calls the base class, so the closings, flags and days that RecordingObserver
  // records are still kept. It then appends to one shared log, which makes the order of day hooks
  // and closings visible.
  void day_finished(const RunState& run) override {
    RecordingObserver::day_finished(run);
    log.push_back("day " + std::to_string(run.day));
  }
  void school_closed(SchoolLevel level, std::int32_t record, std::int32_t day) override {
    RecordingObserver::school_closed(level, record, day);
    log.push_back("closed " + std::to_string(static_cast<int>(level)) + "." + std::to_string(record) + " " +
                  std::to_string(day));
  }
  std::vector<std::string> log;
};

// On day 2 one of three persons has been infected, and 1/3 ≈ 0.333 exceeds 0.3. The flag then
// stays set, so although the length is 1, all nine schools are announced again on every day from 2
// to 84: 83 × 9 = 747 closings.
TEST(RunSimulation, SchoolsCloseAtTheEndOfTheDayTheThresholdIsReachedAndEveryDayAfter) {
  // Of three persons, the initial infective (latent 2 days) infects its housemate on day 2: a
  // third of the town, above the threshold of 0.3.
  Parameters params = quiet_parameters();
  fix_periods(params, 2, 3);
  params.show_illness_fraction = kCertain;
  params.trans_prob[3][3] = 1.0f;
  set_pair(params.household_contact_rate, 3, 3, 1.0f, 1.0f);
  set_pair(params.household_duration, 3, 3, 1, 1);
  params.illness_incidence_to_close_schools = 0.3f;
  params.close_schools_length = 1;
  Engine e(population_text(kTownHouseholds, {{.id = 1, .household = 1, .age6 = 5, .group = 5},
                                             {.id = 2, .household = 1, .age6 = 5, .group = 5},
                                             {.id = 3, .household = 2, .age6 = 5, .group = 5}}),
           params);
  e.community.persons[1].initial_infective = 1;
  HookLog observer;
  RunContext& ctx = e.ctx();
  // Two runs share one engine. Each run start clears the flag and the counts, so the second run
  // must reproduce the first exactly; the observer's records are cleared before each run.
  for (int simulation = 1; simulation <= 2; ++simulation) {
    SCOPED_TRACE(simulation);
    observer.log.clear();
    observer.closings.clear();
    observer.closing_flags.clear();
    run_simulation(ctx, e.rng, observer);
    std::vector<Closing> expected;
    for (std::int32_t day = 2; day <= 84; ++day)
      for (const Closing& c : every_school_closed_on(day)) expected.push_back(c);
    EXPECT_EQ(observer.closings, expected);
    ASSERT_GE(observer.log.size(), 4u);
    EXPECT_EQ(observer.log[0], "day 1");
    EXPECT_EQ(observer.log[1], "day 2");
    // "1.1" is daycare record 1. It appears after day 2's own hook, so a day's closings follow its
    // day_finished call.
    EXPECT_EQ(observer.log[2], "closed 1.1 2");
    // The day's hook sees the day's closing test, the closings come after it.
    EXPECT_EQ(observer.closing_flags[0], 0);
    EXPECT_EQ(observer.closing_flags[1], 1);
    // "4.1" is the high school, the last of the nine, announced on day 84.
    EXPECT_EQ(observer.log.back(), "closed 4.1 84");
    EXPECT_EQ(e.run.school_closing_flag, 1);
  }
}

}  // namespace
}  // namespace orvane::testing
