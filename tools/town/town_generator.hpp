#pragma once
// A synthetic town for the simulator: households drawn from census household-size shares, ages
// consistent within each household, daycares and schools by catchment area, workplaces of spread
// sizes and one nursing home. The same household count and seed always give the same town.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "population/community.hpp"

namespace orvane::town {

/// The largest household count the generator takes (about 2.4 million persons). Above 44,999
/// households there are more elementary schools than ids 11 to 99 can name, and the children share
/// the 89 that can be named; likewise for the other levels.
inline constexpr int kMaxHouseholds = 1'000'000;

/// Share of households with 1, 2, ..., 7 members living at home, in tenths of a percent; the last
/// entry stands for 7 or more. Rounded from recent US census household-size tables.
inline constexpr std::array<int, 7> kHouseholdSizePermille = {290, 350, 150, 125, 55, 20, 10};

/// Probability that a child of daycare age (0 to 4) attends a daycare, by year of age.
inline constexpr std::array<double, 5> kDaycareShare = {0.20, 0.30, 0.40, 0.55, 0.60};

/// Probability that a child of school age (5 to 17) attends school; the rest are schooled at home.
inline constexpr double kSchoolShare = 0.96;

/// Nursing-home residents per household of the town (about 0.4 percent of the population).
inline constexpr int kHouseholdsPerResident = 100;

/// Share of residents who receive no in-person family visits (resident value 2).
inline constexpr double kUnvisitedResidentShare = 0.15;

/// Place counts that the simulator derives from the household count.
using PlaceCounts = orvane::PlaceCounts;

inline PlaceCounts place_counts(int households) {
  return orvane::derive_place_counts(households);
}

/// Six-step age class of the population file: 1 preschool 0-4, 2 elementary 5-10, 3 middle 11-13,
/// 4 high school 14-17, 5 adult 18-64, 6 older adult 65 and over.
int age_step_for_age(int age);

/// Age group 1 to 9: 0-4, 5-13, 14-17, 18-24, 25-34, 35-49, 50-64, 65-74, 75 and over.
int age_group_for_age(int age);

/// One record of the population file, plus the age in years it was derived from.
struct Resident {
  int id = 0;
  int household = 0;
  int age = 0;
  int age_step = 0;
  int age_group = 0;
  int school = 0;
  int workplace = 0;
  int nursing_resident = 0;
  int nursing_worker = 0;
};

struct Town {
  PlaceCounts counts;
  /// Persons in file order: household by household, ids 1, 2, ...
  std::vector<Resident> persons;
};

/// Builds a town of `households` households (1 to kMaxHouseholds) from `seed`.
Town generate_town(int households, std::uint64_t seed);

/// The population file: the household count, then nine integers per person, one person a line.
std::string population_text(const Town& town);

}  // namespace orvane::town
