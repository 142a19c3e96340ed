#pragma once
// The synthetic community: persons, households, daycares and schools, workplaces, the nursing home
// and the age-class lists. Built once from the population file; read-only while simulations run.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/model_sizes.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"
#include "numerics/random_source.hpp"

namespace orvane {

enum class SchoolLevel : std::uint8_t { kNone = 0, kDaycare = 1, kElementary = 2, kMiddle = 3, kHigh = 4 };
inline constexpr int kSchoolLevels = 5;  ///< index 0 (no school) unused

/// The fields of a person that are fixed when the population is read: 24 bytes. The file's values
/// are kept as far as the model reads them; column 7 is checked as a 32-bit integer and not kept.
struct Person {
  std::int32_t id = 0;                            ///< the person's number in the population file (column 1)
  std::int32_t household = 0;                     ///< household index, 1 to n_households
  std::int32_t workplace = 0;                     ///< workplace index, 0 none
  std::int16_t school_record = 0;                 ///< record index within the level (at most 8999)
  std::int8_t age_class = 0;                      ///< 1 to 4: 1 and 2 are children, 3 and 4 adults
  std::int8_t age_group = 0;                      ///< 1 to 9: outcome probabilities and report columns
  std::int8_t vaccinated = 0;                     ///< drawn once at load
  std::int8_t initial_infective = 0;              ///< starts every simulation infected
  SchoolLevel school_level = SchoolLevel::kNone;  ///< decoded from the school id (column 5)
  /// The school id is not 0. An id beyond the high schools' names no school, yet such a person, like
  /// every pupil, has no workplace contacts.
  std::int8_t has_school_id = 0;
  /// Column 8 as far as the model reads it: 0 when 0, 1 when 1, 2 when above 1, -1 when below 0.
  /// Above 0 lives in the nursing home, 1 is visited by the household, not 0 marks the person as a
  /// resident to whoever meets it.
  std::int8_t nursing_resident = 0;
  std::int8_t nursing_worker = 0;  ///< column 9 above 0: works in the nursing home
};

static_assert(sizeof(Person) == 24, "the person record is part of the model's memory per person");

/// Folds column 8 of the population file into Person::nursing_resident.
constexpr std::int8_t fold_nursing_resident(std::int32_t value) {
  return value < 0 ? -1 : value > 1 ? 2 : static_cast<std::int8_t>(value);
}

/// Member lists of the records of one kind of place, each in file order, stored back to back.
struct PlaceLists {
  std::vector<std::int32_t> offsets;  ///< record k's members are [offsets[k], offsets[k+1])
  std::vector<std::int32_t> members;

  std::span<const std::int32_t> of(std::int32_t record) const {
    return {members.data() + offsets[record], members.data() + offsets[record + 1]};
  }
  std::int32_t member_count(std::int32_t record) const { return offsets[record + 1] - offsets[record]; }
};

/// The households' members, each household's class by class (age classes 1 to 4), stored back to back:
/// household h's members are members[first[h]] to members[first[h + 1] - 1]. Where each class begins is
/// kept as a count from the household's first member, a byte a class; a household of more than
/// kSmallHousehold members keeps those counts at full width in `large_class_start` instead.
struct HouseholdLists {
  static constexpr std::int32_t kSmallHousehold = UINT8_MAX;
  using ClassStarts = std::array<std::uint8_t, kAgeClasses - 1>;
  using LargeClassStarts = std::array<std::int32_t, kAgeClasses - 1>;

  std::vector<std::int32_t> first;       ///< by household, one entry past the last household
  std::vector<ClassStarts> class_start;  ///< [h][c - 2]: the members of h before its class c (2 to 4)
  std::vector<std::int32_t> large;       ///< the households of more than kSmallHousehold members, ascending
  std::vector<LargeClassStarts> large_class_start;  ///< the same counts, by position in `large`
  std::vector<std::int32_t> members;

  /// Where the members of class c (1 to kAgeClasses + 1, the last standing for the household's end)
  /// of household h begin in `members`.
  std::int32_t class_begin(std::int32_t h, std::int32_t c) const {
    if (c == 1) return first[h];
    if (c > kAgeClasses) return first[h + 1];
    if (first[h + 1] - first[h] <= kSmallHousehold) return first[h] + class_start[h][c - 2];
    const auto k = std::lower_bound(large.begin(), large.end(), h) - large.begin();
    return first[h] + large_class_start[k][c - 2];
  }
  /// Where each class of household h begins in `members` (classes 1 to kAgeClasses), and where the
  /// household ends.
  std::array<std::int32_t, kAgeClasses + 1> class_bounds(std::int32_t h) const {
    std::array<std::int32_t, kAgeClasses + 1> bounds;
    bounds[0] = first[h];
    bounds[kAgeClasses] = first[h + 1];
    if (bounds[kAgeClasses] - bounds[0] <= kSmallHousehold) {
      for (int c = 1; c < kAgeClasses; ++c) bounds[c] = bounds[0] + class_start[h][c - 1];
    } else {
      const auto k = std::lower_bound(large.begin(), large.end(), h) - large.begin();
      for (int c = 1; c < kAgeClasses; ++c) bounds[c] = bounds[0] + large_class_start[k][c - 1];
    }
    return bounds;
  }
  std::span<const std::int32_t> members_from(std::int32_t begin, std::int32_t end) const {
    return {members.data() + begin, members.data() + end};
  }
};

struct PlaceCounts {
  std::int32_t n_households = 0;
  std::int32_t n_workplaces = 0;
  std::int32_t n_daycares = 0;
  std::int32_t n_elementary_schools = 0;
  std::int32_t n_middle_schools = 0;
  std::int32_t n_high_schools = 0;

  /// The number of records of a school level.
  std::int32_t schools(SchoolLevel level) const;
};

/// The place counts that follow from the number of households.
PlaceCounts derive_place_counts(std::int32_t n_households);

/// Households may outnumber the persons: empty households still set the place counts and take their
/// draws. The household tables take about 16 bytes a household, so the count is bounded by the
/// records the file holds, and a larger count is refused before the tables are allocated.
inline constexpr std::int64_t kHouseholdsAlwaysAccepted = 100'000;
inline constexpr std::int64_t kMostHouseholdsPerPerson = 100;

/// The largest household count accepted for `popsize` person records.
inline constexpr std::int64_t most_households(std::int64_t popsize) {
  return popsize * kMostHouseholdsPerPerson > kHouseholdsAlwaysAccepted ? popsize * kMostHouseholdsPerPerson
                                                                        : kHouseholdsAlwaysAccepted;
}

struct Community {
  PlaceCounts counts;
  std::int32_t popsize = 0;
  std::vector<Person> persons;  ///< indices 1 to popsize

  /// Household members by age class (classes 3 and 4 form the adults' list).
  HouseholdLists households;
  std::array<PlaceLists, kSchoolLevels> schools;  ///< by SchoolLevel; record 0 of each stays empty
  PlaceLists workplaces;
  std::vector<std::int32_t> nursing_residents;
  std::vector<std::int32_t> nursing_staff;
  std::array<std::vector<std::int32_t>, kAgeClasses + 1> class_members;  ///< by age class 1 to 4
  std::array<std::int32_t, kAgeGroups + 1> age_group_size{};             ///< by age group 1 to 9

  std::span<const std::int32_t> household_class_members(std::int32_t h, std::int32_t c) const {
    return households.members_from(households.class_begin(h, c), households.class_begin(h, c + 1));
  }
  /// Every member of the household, class by class.
  std::span<const std::int32_t> household_members(std::int32_t h) const {
    return households.members_from(households.first[h], households.first[h + 1]);
  }
  /// The household's members of age class 3, then those of age class 4.
  std::span<const std::int32_t> household_adults(std::int32_t h) const {
    return households.members_from(households.class_begin(h, kChildAgeClasses + 1), households.first[h + 1]);
  }
};

/// Reads the population file and builds the community: one vaccination draw per person in file
/// order, then the lists. A UTF-8 byte-order mark at the start is skipped. Throws InputError,
/// naming `file_label` and the line, for a refused file.
Community build_population(TextStream& in, const Parameters& params, RandomSource& rng,
                           const std::string& file_label);
/// The same over the file's text.
Community build_population(std::string_view text, const Parameters& params, RandomSource& rng,
                           const std::string& file_label);

/// Marks `count` distinct persons as initial infectives (count must not exceed popsize).
void choose_initial_infectives(Community& community, std::int32_t count, RandomSource& rng);

}  // namespace orvane
