// Towns written by orvane_town pass the simulator's own population reader and give the counts the
// generator planned for.
#include <gtest/gtest.h>

#include "config/input_error.hpp"
#include "config/parameters.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"
#include "town_generator.hpp"

namespace orvane::town {
namespace {

/// Households and seed of one generated town.
using TownCase = std::pair<int, std::uint64_t>;

// Runs ReaderAcceptsTheTown once for each (households, seed) pair listed below.
class ReadBack : public ::testing::TestWithParam<TownCase> {};

TEST_P(ReadBack, ReaderAcceptsTheTown) {
  const auto [households, seed] = GetParam();
  const Town town = generate_town(households, seed);
  Parameters params;
  params.simulations = 1;
  RandomSource rng;
  // A fixed seed of 1 keeps the random source the same on every run of the test.
  rng.seed(1);
  Community community;
  // An InputError from the reader becomes a test failure carrying its message. FAIL returns from
  // the test, so nothing below runs on a refused town.
  try {
    community = build_population(population_text(town), params, rng, "pop.dat");
  } catch (const InputError& e) {
    FAIL() << "refused: " << e.what();
  }
  ASSERT_EQ(community.popsize, static_cast<std::int32_t>(town.persons.size()));
  // The simulator's counts are derived from the household count alone. They must equal the counts
  // the generator used when assigning school and workplace ids.
  const orvane::PlaceCounts counts = derive_place_counts(households);
  EXPECT_EQ(counts.n_workplaces, town.counts.n_workplaces);
  EXPECT_EQ(counts.n_daycares, town.counts.n_daycares);
  EXPECT_EQ(counts.n_elementary_schools, town.counts.n_elementary_schools);
  EXPECT_EQ(counts.n_middle_schools, town.counts.n_middle_schools);
  EXPECT_EQ(counts.n_high_schools, town.counts.n_high_schools);

  int residents = 0, staff = 0, in_school = 0;
  for (const Resident& p : town.persons) {
    residents += p.nursing_resident > 0;
    staff += p.nursing_worker > 0;
    in_school += p.school != 0;
  }
  EXPECT_EQ(static_cast<int>(community.nursing_residents.size()), residents);
  EXPECT_EQ(static_cast<int>(community.nursing_staff.size()), staff);
  int listed = 0;
  // Level 0 is left out; only levels 1 to kSchoolLevels - 1 are summed against every person with a
  // nonzero school.
  for (int level = 1; level < kSchoolLevels; ++level) {
    listed += static_cast<int>(community.schools[static_cast<std::size_t>(level)].members.size());
  }
  EXPECT_EQ(listed, in_school) << "every pupil is on the list of an existing school";
}

// The sizes run from a single household to 60000, and include the default of 4100 households with
// seed 2024.
INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, ReadBack,
                         ::testing::Values(TownCase{1, 3}, TownCase{13, 1}, TownCase{250, 2},
                                           TownCase{999, 17}, TownCase{2500, 6}, TownCase{4100, 2024},
                                           TownCase{12000, 99}, TownCase{60000, 4}));

}  // namespace
}  // namespace orvane::town
