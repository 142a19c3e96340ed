/*
 * Checks the town generator from its counts to its file. place_counts and the age-band functions
 * are checked against fixed tables. Each generated town is checked person by person against its
 * own PlaceCounts and the age rules. The people are then grouped by household for size and parent
 * checks, and the town is written with population_text and parsed back column by column. Further
 * tests check that a seed fixes the text, that the shipped example equals the default town, that
 * the shares of a large town stay near the exported targets, and that parse_options accepts or
 * refuses argument lists.
 */
#include "town_generator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "command_line.hpp"

namespace orvane::town {
namespace {

// Each case pairs a household count with the place counts it must give. For example, 12 households
// give no workplace and 13 give one, and 2750 households give 8 daycares where 2500 give 10.
TEST(PlaceCounts, FollowTheHouseholdCount) {
  struct Case {
    int households, workplaces, daycares, elementary, middle, high;
  };
  for (const Case& c :
       {Case{1, 0, 0, 0, 0, 1}, Case{12, 0, 0, 0, 0, 1}, Case{13, 1, 0, 0, 0, 1}, Case{499, 39, 1, 0, 0, 1},
        Case{1999, 159, 7, 3, 3, 1}, Case{2499, 199, 9, 4, 4, 2}, Case{2500, 200, 10, 5, 5, 2},
        Case{2750, 220, 8, 5, 5, 2}, Case{44999, 3599, 8, 89, 89, 44}}) {
    const PlaceCounts p = place_counts(c.households);
    EXPECT_EQ(p.n_workplaces, c.workplaces) << c.households;
    EXPECT_EQ(p.n_daycares, c.daycares) << c.households;
    EXPECT_EQ(p.n_elementary_schools, c.elementary) << c.households;
    EXPECT_EQ(p.n_middle_schools, c.middle) << c.households;
    EXPECT_EQ(p.n_high_schools, c.high) << c.households;
  }
}

// Each case is an age at the low or high edge of a band, with its expected step and group. Steps
// and groups do not share edges: 11 is step 3 but still group 2, and 25 moves from group 4 to
// group 5 within step 5.
TEST(AgeBands, EdgesOfEveryBand) {
  struct Case {
    int age, step, group;
  };
  for (const Case& c : {Case{0, 1, 1},  Case{4, 1, 1},  Case{5, 2, 2},  Case{10, 2, 2}, Case{11, 3, 2},
                        Case{13, 3, 2}, Case{14, 4, 3}, Case{17, 4, 3}, Case{18, 5, 4}, Case{24, 5, 4},
                        Case{25, 5, 5}, Case{34, 5, 5}, Case{35, 5, 6}, Case{49, 5, 6}, Case{50, 5, 7},
                        Case{64, 5, 7}, Case{65, 6, 8}, Case{74, 6, 8}, Case{75, 6, 9}, Case{99, 6, 9}}) {
    EXPECT_EQ(age_step_for_age(c.age), c.step) << c.age;
    EXPECT_EQ(age_group_for_age(c.age), c.group) << c.age;
  }
}

/// The school id a child of `age` may carry in a town with counts `c`: 0, or the range of its level.
bool school_fits(int school, int age, const PlaceCounts& c) {
  // Zero means no school and fits any age, adults included. Any other id must fall in the range of
  // the child's level; with 3 elementary schools, an 8-year-old may carry 11, 12 or 13.
  if (school == 0) return true;
  // Ids name at most 9 daycares, 89 elementary, 899 middle and 8999 high schools.
  if (age <= 4) return school >= 1 && school <= std::min(9, c.n_daycares);
  if (age <= 10) return school >= 11 && school <= 10 + std::min(89, c.n_elementary_schools);
  if (age <= 13) return school >= 101 && school <= 100 + std::min(899, c.n_middle_schools);
  if (age <= 17) return school >= 1001 && school <= 1000 + std::min(8999, c.n_high_schools);
  // Any nonzero school id on a person aged 18 or over fails.
  return false;
}

/// Parses a population file back into its nine columns per person.
std::vector<std::array<long long, 9>> parse_population(const std::string& text, long long& households) {
  std::istringstream in(text);
  std::vector<std::array<long long, 9>> records;
  in >> households;
  // r is reused for every record, and a record is pushed only when all nine fields were read.
  std::array<long long, 9> r{};
  while (in >> r[0] >> r[1] >> r[2] >> r[3] >> r[4] >> r[5] >> r[6] >> r[7] >> r[8]) records.push_back(r);
  // Extraction stops either at the end of the text or at text that is not a number. Only the
  // second case leaves eof unset and fails here; a record cut short at the end is dropped, but the
  // size check below still catches it.
  EXPECT_TRUE(in.eof()) << "trailing text after the last record";
  return records;
}

/// Households and seed of one generated town.
using TownCase = std::pair<int, std::uint64_t>;

// Runs EveryRecordFitsTheTown once for each (households, seed) pair instantiated below.
class ValidTown : public ::testing::TestWithParam<TownCase> {};

TEST_P(ValidTown, EveryRecordFitsTheTown) {
  const auto [households, seed] = GetParam();
  const Town town = generate_town(households, seed);
  const PlaceCounts& c = town.counts;
  ASSERT_EQ(c.n_households, households);

  std::map<int, std::vector<const Resident*>> homes;
  int expected_id = 0;
  for (const Resident& p : town.persons) {
    SCOPED_TRACE("person " + std::to_string(p.id));
    // Ids must run 1, 2, 3 and so on in list order, with no gaps.
    EXPECT_EQ(p.id, ++expected_id);
    // ASSERT stops the test at the first person outside the household range, before that number is
    // used as a map key.
    ASSERT_GE(p.household, 1);
    ASSERT_LE(p.household, households);
    EXPECT_EQ(p.age_step, age_step_for_age(p.age));
    EXPECT_EQ(p.age_group, age_group_for_age(p.age));
    EXPECT_TRUE(school_fits(p.school, p.age, c)) << "school " << p.school << " at age " << p.age;
    EXPECT_GE(p.workplace, 0);
    EXPECT_LE(p.workplace, c.n_workplaces);
    if (p.age < 18) {
      EXPECT_EQ(p.workplace, 0);
    }
    EXPECT_TRUE(p.nursing_resident == 0 || p.nursing_resident == 1 || p.nursing_resident == 2);
    // Values 1 and 2 both mark a nursing home resident. Such a person is 75 or older and has no
    // school, workplace or staff role.
    if (p.nursing_resident > 0) {
      EXPECT_GE(p.age, 75);
      EXPECT_EQ(p.school, 0);
      EXPECT_EQ(p.workplace, 0);
      EXPECT_EQ(p.nursing_worker, 0);
    }
    // Nursing staff are aged 20 to 64 and have no ordinary workplace.
    if (p.nursing_worker > 0) {
      EXPECT_EQ(p.nursing_worker, 1);
      EXPECT_GE(p.age, 20);
      EXPECT_LE(p.age, 64);
      EXPECT_EQ(p.workplace, 0);
    }
    // homes is ordered by household, so its last key is the highest seen so far. A lower number
    // appearing later means the list is not sorted.
    if (!homes.empty()) {
      EXPECT_GE(p.household, homes.rbegin()->first) << "households are listed in order";
    }
    homes[p.household].push_back(&p);
  }
  // Since every household number lies in 1..households, the map size equals households only if no
  // number is skipped.
  ASSERT_EQ(static_cast<int>(homes.size()), households) << "every household has members";

  for (const auto& [h, members] : homes) {
    SCOPED_TRACE("household " + std::to_string(h));
    int at_home = 0, eldest_child = -1, eldest_adult = -1;
    for (const Resident* p : members) {
      // Nursing residents keep a household number but do not count as living at home.
      if (p->nursing_resident > 0) continue;
      ++at_home;
      if (p->age < 18)
        eldest_child = std::max(eldest_child, p->age);
      else
        eldest_adult = std::max(eldest_adult, p->age);
    }
    // A household whose only members are nursing residents gets an at_home of 0 and fails.
    EXPECT_GE(at_home, 1);
    EXPECT_LE(at_home, 7);
    // A household of children only leaves eldest_adult at -1 and fails. Otherwise the eldest adult
    // must be at least 20 years older than the eldest child.
    if (eldest_child >= 0) {
      EXPECT_GE(eldest_adult, eldest_child + 20) << "children live with a parent";
    }
  }

  long long file_households = 0;
  // Writes the town out and reads it back. The seventh column must be 0 for every person, and the
  // other eight must equal the Resident fields in order.
  const auto records = parse_population(population_text(town), file_households);
  EXPECT_EQ(file_households, households);
  ASSERT_EQ(records.size(), town.persons.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Resident& p = town.persons[k];
    const std::array<long long, 9> expected = {p.id,        p.household,        p.age_step,
                                               p.age_group, p.school,           p.workplace,
                                               0,           p.nursing_resident, p.nursing_worker};
    ASSERT_EQ(records[k], expected) << "record " << k + 1;
  }
}

// The sizes run from a single household to 460000. ~0ULL is the largest 64-bit seed.
INSTANTIATE_TEST_SUITE_P(SizesAndSeeds, ValidTown,
                         ::testing::Values(TownCase{1, 1}, TownCase{12, 7}, TownCase{13, 0},
                                           TownCase{249, 11}, TownCase{250, 5}, TownCase{499, 3},
                                           TownCase{500, 9}, TownCase{2500, 4}, TownCase{2750, 8},
                                           TownCase{4100, 2024}, TownCase{44999, ~0ULL}, TownCase{45000, 12},
                                           TownCase{460000, 5}));

// The same households and seed must give byte-identical text. A different seed must change the
// text, even for a one-household town.
TEST(Determinism, SameSeedSameFileOtherSeedOtherFile) {
  const std::string a = population_text(generate_town(1200, 42));
  EXPECT_EQ(a, population_text(generate_town(1200, 42)));
  EXPECT_NE(a, population_text(generate_town(1200, 43)));
  EXPECT_NE(population_text(generate_town(1, 1)), population_text(generate_town(1, 2)));
}

// The whole file is compared with the default town, so any change to the generator, the default
// households or the default seed requires the shipped file to be regenerated.
TEST(Determinism, ShippedExampleIsTheDefaultTown) {
  std::ifstream in(ORVANE_EXAMPLE_POPULATION, std::ios::binary);
  ASSERT_TRUE(in) << ORVANE_EXAMPLE_POPULATION;
  std::ostringstream file;
  file << in.rdbuf();
  const Options defaults;
  EXPECT_TRUE(file.str() == population_text(generate_town(defaults.households, defaults.seed)))
      << "examples/town/Orvane/pop.dat is no longer what orvane_town writes by default";
}

// One 20000-household town is checked against the generator's exported targets, within tolerances.
// Nursing residents are set aside before any other share is counted.
TEST(Shares, NearTheDocumentedTargets) {
  const Town town = generate_town(20000, 7);
  std::map<int, int> at_home;
  int residents = 0, unvisited = 0, staff = 0, under_18 = 0, over_64 = 0;
  std::array<int, 18> children{}, enrolled{};
  for (const Resident& p : town.persons) {
    if (p.nursing_resident > 0) {
      ++residents;
      unvisited += p.nursing_resident == 2;
      continue;
    }
    ++at_home[p.household];
    staff += p.nursing_worker;
    under_18 += p.age < 18;
    over_64 += p.age > 64;
    if (p.age < 18) {
      ++children[static_cast<std::size_t>(p.age)];
      enrolled[static_cast<std::size_t>(p.age)] += p.school != 0;
    }
  }

  std::array<int, 8> sizes{};
  // sizes[s] counts households with s members at home. The shares below divide by all 20000
  // households.
  for (const auto& entry : at_home) ++sizes[static_cast<std::size_t>(entry.second)];
  for (int s = 1; s <= 7; ++s) {
    const double share = sizes[static_cast<std::size_t>(s)] / 20000.0;
    EXPECT_NEAR(share, kHouseholdSizePermille[static_cast<std::size_t>(s - 1)] / 1000.0, 0.01)
        << "size " << s;
  }

  int school_age = 0, in_school = 0;
  // The school share covers ages 5 to 17 together. Ages 0 to 4 are checked one by one against
  // kDaycareShare, with a wider tolerance of 0.05.
  for (int age = 5; age <= 17; ++age) {
    school_age += children[static_cast<std::size_t>(age)];
    in_school += enrolled[static_cast<std::size_t>(age)];
  }
  EXPECT_NEAR(static_cast<double>(in_school) / school_age, kSchoolShare, 0.01);
  for (int age = 0; age <= 4; ++age) {
    const auto a = static_cast<std::size_t>(age);
    EXPECT_NEAR(static_cast<double>(enrolled[a]) / children[a], kDaycareShare[a], 0.05) << "age " << age;
  }

  // The under-18 and over-64 shares are taken over people living at home only.
  const double persons = static_cast<double>(town.persons.size() - static_cast<std::size_t>(residents));
  EXPECT_NEAR(under_18 / persons, 0.26, 0.03);
  EXPECT_NEAR(over_64 / persons, 0.165, 0.03);
  // The resident count is exact, using integer division of the household count.
  EXPECT_EQ(residents, 20000 / kHouseholdsPerResident);
  EXPECT_NEAR(static_cast<double>(unvisited) / residents, kUnvisitedResidentShare, 0.07);
  // Staff must be four fifths of the residents rounded up: 10 residents need (40+4)/5 = 8 staff,
  // and 11 residents need 48/5 = 9.
  EXPECT_EQ(staff, (4 * residents + 4) / 5);
}

// With no arguments the defaults are 4100 households, seed 2024 and pop.dat. The largest 64-bit
// seed is accepted in the --name=value form, and "-" is accepted as the output.
TEST(Options, DefaultsAndAcceptedForms) {
  const ParsedOptions none = parse_options({});
  ASSERT_FALSE(none.error);
  EXPECT_EQ(none.options.households, 4100);
  EXPECT_EQ(none.options.seed, 2024u);
  EXPECT_EQ(none.options.output, "pop.dat");

  const ParsedOptions all =
      parse_options({"--households", "44999", "--seed=18446744073709551615", "--output", "-"});
  // *all.error is evaluated only when the assertion fails, which is exactly when error holds a
  // message.
  ASSERT_FALSE(all.error) << *all.error;
  EXPECT_EQ(all.options.households, 44999);
  EXPECT_EQ(all.options.seed, 18446744073709551615ULL);
  EXPECT_EQ(all.options.output, "-");

  EXPECT_TRUE(parse_options({"--help"}).options.help);
  EXPECT_TRUE(parse_options({"-h"}).options.help);
}

// Every list here must be refused with a non-empty one-line message. The cases cover zero,
// negatives, trailing text, a leading space, exponent form, an empty value, values above 1000000
// households or beyond the 64-bit seed range, a missing value, unknown options, a stray argument
// and a value given to --help.
TEST(Options, RefusedWithOneLine) {
  const std::vector<std::vector<std::string>> refused = {{"--households", "0"},
                                                         {"--households", "-5"},
                                                         {"--households=abc"},
                                                         {"--households", "12x"},
                                                         {"--households", ""},
                                                         {"--households", "1000001"},
                                                         {"--households", "1e3"},
                                                         {"--households", " 12"},
                                                         {"--households", "99999999999999999999"},
                                                         {"--households"},
                                                         {"--seed", "-1"},
                                                         {"--seed", "1.5"},
                                                         {"--seed", "18446744073709551616"},
                                                         {"--output", ""},
                                                         {"--bogus"},
                                                         {"-x"},
                                                         {"extra"},
                                                         {"--help=yes"}};
  for (const auto& args : refused) {
    const ParsedOptions parsed = parse_options(args);
    std::string joined;
    // Brackets show where each argument begins and ends, so an empty argument is visible in the
    // failure message.
    for (const std::string& a : args) joined += "[" + a + "]";
    ASSERT_TRUE(parsed.error) << joined;
    EXPECT_FALSE(parsed.error->empty()) << joined;
    EXPECT_EQ(parsed.error->find('\n'), std::string::npos) << joined;
  }
}

}  // namespace
}  // namespace orvane::town
