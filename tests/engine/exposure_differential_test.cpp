// The fast exposure step against the reference one: random towns in random mid-epidemic states, every
// susceptible person's step taken both ways from the same state, compared on the escape probability
// (bit for bit), the infection, the person's run fields, the generator's state and its count of draws.
// Days follow one another through the ordinary progression pass, so the statuses move as in a run.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/natural_history.hpp"
#include "engine/random_town.hpp"
#include "engine/reference_exposure.hpp"
#include "engine/school_closure.hpp"
#include "engine/simulation.hpp"
#include "engine/transmission.hpp"

namespace orvane::testing {
namespace {

bool same_person(const PersonState& a, const PersonState& b) {
  return std::bit_cast<std::uint32_t>(a.mask_factor) == std::bit_cast<std::uint32_t>(b.mask_factor) &&
         a.disease_day == b.disease_day && a.latent_period == b.latent_period &&
         a.infectious_period == b.infectious_period && a.onset_day == b.onset_day &&
         a.infection_day == b.infection_day && a.ill == b.ill && a.ever_ill == b.ever_ill &&
         a.hospitalized == b.hospitalized && a.ever_hospitalized == b.ever_hospitalized &&
         a.withdrawn == b.withdrawn && a.kept_home == b.kept_home && a.dead == b.dead;
}

struct Compared {
  std::int64_t steps = 0;
  std::int64_t infections = 0;
  std::int64_t exposed = 0;  ///< steps whose escape probability is below 1
  std::int32_t popsize = 0;
};

/// One day's transmission pass with both steps for every `stride`-th susceptible person (the others
/// take the fast step alone), the prefetch as the day loop makes it. Stops at the first difference.
void compare_transmission_pass(Engine& e, RunContext& ctx, std::int32_t stride, Compared& compared) {
  RunState& run = e.run;
  const bool prefetch = e.community.popsize >= kPrefetchPopulation;
  for (std::int32_t i = 1; i <= e.community.popsize; ++i) {
    if (prefetch) ContactIndex::prefetch(ctx.community, i);
    if (run.persons[i].disease_day != 0) continue;
    if (i % stride != 0) {
      exposure_step(ctx, e.rng, i);
      continue;
    }
    const PersonState person = run.persons[i];
    const std::int32_t group = e.community.persons[i].age_group;
    const std::int32_t infections = run.run_infections, group_infections = run.infections_by_age_group[group];
    const RandomSource start = e.rng;
    const std::uint8_t status = ctx.index().contact_status[i];

    const ExposureOutcome fast = exposure_step(ctx, e.rng, i);
    const RandomSource after_fast = e.rng;
    const PersonState fast_person = run.persons[i];
    const std::int32_t fast_infections = run.run_infections;
    ASSERT_EQ(ctx.index().contact_status[i], status)
        << "person " << i << ": the step left its status changed";

    run.persons[i] = person;
    run.run_infections = infections;
    run.infections_by_age_group[group] = group_infections;
    e.rng = start;
    const ExposureOutcome reference = reference_exposure_step(ctx, e.rng, i);

    const auto where = [&] { return "day " + std::to_string(run.day) + ", person " + std::to_string(i); };
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast.escape_probability),
              std::bit_cast<std::uint64_t>(reference.escape_probability))
        << where() << ": escape probability " << fast.escape_probability << " against "
        << reference.escape_probability;
    ASSERT_EQ(fast.infected, reference.infected) << where();
    ASSERT_EQ(after_fast.draws(), e.rng.draws()) << where();
    ASSERT_EQ(after_fast.state(), e.rng.state()) << where();
    ASSERT_TRUE(same_person(fast_person, run.persons[i])) << where();
    ASSERT_EQ(fast_infections, run.run_infections) << where();
    ++compared.steps;
    compared.infections += reference.infected;
    compared.exposed += reference.escape_probability < 1.0;
  }
}

/// `days` days from a random mid-epidemic state: the compared transmission pass, then the day's end
/// and the next day's progression pass as the day loop makes them.
Compared compare_days(const std::string& population, const Parameters& params, RandomTown& random, int days,
                      std::int32_t stride, double infected_share) {
  Engine e(population, params, static_cast<std::uint32_t>(random.uniform(1, 1 << 30)));
  random.epidemic_state(e, random.uniform(5, 60), infected_share);
  RunContext& ctx = e.ctx();
  Compared compared;
  compared.popsize = e.community.popsize;
  for (int day = 0; day < days; ++day) {
    compare_transmission_pass(e, ctx, stride, compared);
    if (::testing::Test::HasFatalFailure()) return compared;
    test_school_closing(ctx);
    ++e.run.day;
    e.run.weekend = 1 - e.run.weekend;
    for (std::int32_t i = 1; i <= e.community.popsize; ++i) progression_step(ctx, e.rng, i);
  }
  return compared;
}

TEST(ExposureDifferential, SmallRandomTownsAgreeStepByStep) {
  Compared total;
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("town seed " + std::to_string(seed));
    RandomTown random(seed);
    TownShape shape;
    shape.households = random.uniform(1, 3) == 1 ? random.uniform(1, 40) : random.uniform(250, 1200);
    const std::string population = random.population(shape);
    const Parameters params = random.parameters(true);
    const Compared c = compare_days(population, params, random, 3, 1, random.chance(0.5) ? 0.05 : 0.4);
    if (HasFatalFailure()) return;
    total.steps += c.steps;
    total.infections += c.infections;
    total.exposed += c.exposed;
  }
  // The towns must put the comparison to work: many exposures, and infections among them.
  EXPECT_GT(total.steps, 100'000);
  EXPECT_GT(total.exposed, total.steps / 10);
  EXPECT_GT(total.infections, 1000);
}

TEST(ExposureDifferential, AnAgeClassListOfMoreThan65536MembersAgrees) {
  // About 120,000 persons, mostly of age class 3: that class's community list is read through the
  // status table by generator value.
  RandomTown random(2026);
  TownShape shape;
  shape.households = 40'000;
  shape.max_household_size = 5;
  shape.age_weights = {2, 1, 1, 1, 80, 5};
  const std::string population = random.population(shape);
  Parameters params = random.parameters(false);
  for (int c = 1; c <= kAgeClasses; ++c) params.community_contact_rate[3][c] = {6, 9};
  const Compared c = compare_days(population, params, random, 2, 7, 0.2);
  EXPECT_GT(c.steps, 10'000);
  EXPECT_GT(c.infections, 100);
}

TEST(ExposureDifferential, ATownOfMoreThan250000PersonsAgreesWithItsPrefetch) {
  RandomTown random(77);
  TownShape shape;
  shape.households = 66'000;
  const std::string population = random.population(shape);
  Parameters params = random.parameters(false);
  const Compared c = compare_days(population, params, random, 1, 11, 0.1);
  EXPECT_GE(c.popsize, kPrefetchPopulation);
  EXPECT_GT(c.steps, 10'000);
}

// A whole simulation of a town of about 300,000 persons under each step, compared after every day:
// minutes rather than seconds, so it runs only where ORVANE_HEAVY_TESTS is set (ctest -L heavy).
TEST(ExposureDifferentialHeavy, AWholeRunOfATownOf300000PersonsAgreesDayByDay) {
  if (std::getenv("ORVANE_HEAVY_TESTS") == nullptr) GTEST_SKIP() << "set ORVANE_HEAVY_TESTS=1 to run";
  RandomTown random(300);
  TownShape shape;
  shape.households = 75'000;
  const std::string population = random.population(shape);
  // The example town's parameters: an epidemic that takes off, with the example's rates.
  const Parameters params = parameters_from(read_file(example_inputs() / "baseline.txt"));
  Engine fast(population, params, 12345), reference(population, params, 12345);
  for (Engine* e : {&fast, &reference}) choose_initial_infectives(e->community, 300, e->rng);
  ASSERT_GE(fast.community.popsize, 290'000);
  RunContext &fast_ctx = fast.ctx(), &reference_ctx = reference.ctx();
  RunObserver observer;
  start_run(fast_ctx, fast.rng);
  start_run(reference_ctx, reference.rng);
  for (std::int32_t day = 1; day <= kDaysPerRun; ++day) {
    SCOPED_TRACE("day " + std::to_string(day));
    run_day(fast_ctx, fast.rng, observer, ExposureStep::kFast);
    run_day(reference_ctx, reference.rng, observer, ExposureStep::kReference);
    ASSERT_EQ(fast.rng.draws(), reference.rng.draws());
    ASSERT_EQ(fast.rng.state(), reference.rng.state());
    ASSERT_EQ(fast.run.run_infections, reference.run.run_infections);
    for (std::int32_t i = 1; i <= fast.community.popsize; ++i)
      ASSERT_TRUE(same_person(fast.run.persons[i], reference.run.persons[i])) << "person " << i;
  }
  EXPECT_GT(fast.run.run_infections, fast.community.popsize / 10) << "the epidemic must take off";
}

}  // namespace
}  // namespace orvane::testing
