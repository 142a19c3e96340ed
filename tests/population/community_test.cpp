// The community built from the population file: place counts, member lists in file order, the
// vaccination draws, the choice of the initial infectives, and the refusal of malformed files.

#include "population/community.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/input_error.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"
#include "numerics/extended.hpp"
#include "numerics/random_source.hpp"
#include "support/test_support.hpp"

namespace orvane {
namespace {

using testing::community_from;
using List = std::vector<std::int32_t>;

// One population record, with its nine columns in file order: id, household, age class of six, age
// group, school id, workplace, column 7, nursing-home resident and nursing-home staff.
struct Row {
  std::int32_t id, household, age6, group, school, workplace, col7, resident, staff;
};

// Writes the nine values in decimal, separated by single spaces, as one line.
std::string record(const Row& r) {
  return std::to_string(r.id) + " " + std::to_string(r.household) + " " + std::to_string(r.age6) + " " +
         std::to_string(r.group) + " " + std::to_string(r.school) + " " + std::to_string(r.workplace) + " " +
         std::to_string(r.col7) + " " + std::to_string(r.resident) + " " + std::to_string(r.staff) + "\n";
}

// The household count goes on the first line and one record follows per row, so row k becomes
// person k on line k + 1.
std::string population(std::int32_t households, const std::vector<Row>& rows) {
  std::string text = std::to_string(households) + "\n";
  for (const Row& r : rows) text += record(r);
  return text;
}

/// An adult of age class 3 in household 1, with no school and no workplace.
Row adult(std::int32_t id, std::int32_t household = 1) {
  return {id, household, 5, 5, 0, 0, 0, 0, 0};
}

List as_list(std::span<const std::int32_t> s) {
  return List(s.begin(), s.end());
}

// Indices 1 to 4 are the folded age classes that the vaccination draw looks up; indices 0 and 5
// stay at 0.
Parameters vaccination(float c1, float c2, float c3, float c4) {
  Parameters p;
  p.vaccination_probability = {0.0f, c1, c2, c3, c4, 0.0f};
  return p;
}

/// Everything the build produced, as text, for comparing two builds.
std::string describe(const Community& c) {
  // Every person field and every list is rendered, so two builds that differ anywhere give
  // different strings, and the failure shows where.
  std::string s =
      "households " + std::to_string(c.counts.n_households) + " popsize " + std::to_string(c.popsize) + "\n";
  for (std::int32_t i = 1; i <= c.popsize; ++i) {
    const Person& p = c.persons[i];
    char line[200];
    std::snprintf(line, sizeof line, "%d: %d %d %d %d %d/%d/%d %d %d %d v%d i%d\n", i, p.id, p.household,
                  p.age_class, p.age_group, static_cast<int>(p.school_level), p.school_record,
                  p.has_school_id, p.workplace, p.nursing_resident, p.nursing_worker, p.vaccinated,
                  p.initial_infective);
    s += line;
  }
  const auto add = [&s](const char* name, const std::vector<std::int32_t>& v) {
    s += name;
    for (std::int32_t x : v) {
      s += ' ';
      s += std::to_string(x);
    }
    s += "\n";
  };
  add("household starts", c.households.first);
  // Record 0 is included. class_begin for classes 1 to 5 gives the four class boundaries and the
  // household's end.
  for (std::int32_t h = 0; h <= c.counts.n_households; ++h) {
    List starts;
    for (std::int32_t cls = 1; cls <= 5; ++cls) starts.push_back(c.households.class_begin(h, cls));
    add("household classes", starts);
  }
  add("household members", c.households.members);
  for (const PlaceLists& l : c.schools) {
    add("school offsets", l.offsets);
    add("school members", l.members);
  }
  add("workplace offsets", c.workplaces.offsets);
  add("workplace members", c.workplaces.members);
  add("residents", c.nursing_residents);
  add("staff", c.nursing_staff);
  for (const auto& l : c.class_members) add("class", l);
  add("age groups", std::vector<std::int32_t>(c.age_group_size.begin(), c.age_group_size.end()));
  return s;
}

/// Results taken from `from` until it reaches the state of `to` (-1 if not within `limit`).
std::int64_t draws_between(RandomSource from, const RandomSource& to, std::int64_t limit = 1000000) {
  // `from` is a copy, so stepping it leaves the caller's source alone. The result is 0 when the
  // states already match.
  for (std::int64_t n = 0; n <= limit; ++n) {
    if (from.state() == to.state()) return n;
    from.next();
  }
  return -1;
}

/// A seed whose first result after seeding is 32767, the draw of exactly 1.
std::uint32_t seed_with_first_draw_of_one() {
  // Tries seeds upward from 0 until the first result after seeding is kDrawMax.
  for (std::uint32_t s = 0;; ++s) {
    RandomSource r;
    r.seed(s);
    if (r.next() == kDrawMax) return s;
  }
}

// ---------------------------------------------------------------------------------------------
// Counts of places.

TEST(PlaceCounts, FollowFromTheNumberOfHouseholds) {
  struct Case {
    std::int32_t households, workplaces, daycares, elementary, middle, high;
  };
  // The rows sit on each side of a threshold. Workplaces are 8 per 100 households truncated (249
  // gives 19, 250 gives 20). Daycares are one per 250 up to 2749 households, then 8. Elementary
  // and middle schools are one per 500. High schools are one per 1000, but at least 1.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 1},          {1, 0, 0, 0, 0, 1},
      {12, 0, 0, 0, 0, 1},         {13, 1, 0, 0, 0, 1},
      {249, 19, 0, 0, 0, 1},       {250, 20, 1, 0, 0, 1},
      {499, 39, 1, 0, 0, 1},       {500, 40, 2, 1, 1, 1},
      {999, 79, 3, 1, 1, 1},       {1000, 80, 4, 2, 2, 1},
      {1999, 159, 7, 3, 3, 1},     {2000, 160, 8, 4, 4, 2},
      {2499, 199, 9, 4, 4, 2},     {2500, 200, 10, 5, 5, 2},
      {2749, 219, 10, 5, 5, 2},    {2750, 220, 8, 5, 5, 2},
      {10000, 800, 8, 20, 20, 10}, {2000000000, 160000000, 8, 4000000, 4000000, 2000000},
  };
  // The schools() lookup by level must agree with the named fields, and kNone has no schools.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.households);
    const PlaceCounts p = derive_place_counts(c.households);
    EXPECT_EQ(p.n_households, c.households);
    EXPECT_EQ(p.n_workplaces, c.workplaces);
    EXPECT_EQ(p.n_daycares, c.daycares);
    EXPECT_EQ(p.n_elementary_schools, c.elementary);
    EXPECT_EQ(p.n_middle_schools, c.middle);
    EXPECT_EQ(p.n_high_schools, c.high);
    EXPECT_EQ(p.schools(SchoolLevel::kDaycare), c.daycares);
    EXPECT_EQ(p.schools(SchoolLevel::kElementary), c.elementary);
    EXPECT_EQ(p.schools(SchoolLevel::kMiddle), c.middle);
    EXPECT_EQ(p.schools(SchoolLevel::kHigh), c.high);
    EXPECT_EQ(p.schools(SchoolLevel::kNone), 0);
  }
}

// A single adult in the last household leaves every other record empty, while the tables are still
// sized from the household count.
TEST(PlaceCounts, EveryRecordOfTheBuiltTablesExists) {
  for (std::int32_t households : {1, 249, 250, 1999, 2750}) {
    SCOPED_TRACE(households);
    const Community c = community_from(population(households, {adult(1, households)}), Parameters{});
    const PlaceCounts expected = derive_place_counts(households);
    EXPECT_EQ(c.counts.n_workplaces, expected.n_workplaces);
    EXPECT_EQ(c.counts.n_daycares, expected.n_daycares);
    EXPECT_EQ(c.counts.n_high_schools, expected.n_high_schools);
    // One list per record, record 0 included and left empty.
    EXPECT_EQ(c.households.first.size(), static_cast<std::size_t>(households) + 2);
    // n + 2 entries: n + 1 records counting record 0, plus one more.
    EXPECT_EQ(c.workplaces.offsets.size(), static_cast<std::size_t>(expected.n_workplaces) + 2);
    for (int level = 1; level < kSchoolLevels; ++level) {
      const std::int32_t n = expected.schools(static_cast<SchoolLevel>(level));
      ASSERT_EQ(c.schools[level].offsets.size(), static_cast<std::size_t>(n) + 2) << level;
      // The only person has school id 0, so every school record of every level is empty.
      for (std::int32_t k = 0; k <= n; ++k) EXPECT_EQ(c.schools[level].member_count(k), 0);
    }
    // Households 1 to n - 1 hold nobody; person 1 sits in class 3 of the last household only.
    for (std::int32_t h = 1; h < households; ++h)
      for (std::int32_t cls = 1; cls <= 4; ++cls) ASSERT_TRUE(c.household_class_members(h, cls).empty());
    EXPECT_EQ(as_list(c.household_class_members(households, 3)), (List{1}));
  }
}

// ---------------------------------------------------------------------------------------------
// Persons and lists.

// 500 households: 40 workplaces, 2 daycares, one elementary, one middle and one high school.
const std::vector<Row> kTown = {
    {101, 2, 5, 5, 0, 3, 0, 0, 0},     // 1: adult, household 2, workplace 3
    {102, 1, 1, 1, 1, 0, 0, 0, 0},     // 2: infant at daycare 1
    {103, 2, 3, 3, 11, 0, 0, 0, 0},    // 3: child at the elementary school
    {104, 1, 6, 9, 0, 0, 7, 1, 0},     // 4: senior, nursing-home resident
    {105, 2, 2, 2, 11, 0, 0, 0, 0},    // 5: child at the elementary school
    {106, 1, 5, 6, 0, 3, 0, 0, 1},     // 6: adult at workplace 3 and on the nursing-home staff
    {107, 2, 4, 4, 101, 0, -5, 0, 0},  // 7: child at the middle school
    {108, 1, 5, 7, 0, 40, 0, 0, 0},    // 8: adult at the last workplace
    {109, 2, 6, 8, 1001, 0, 0, 0, 0},  // 9: senior at the high school
    {110, 500, 2, 1, 2, 0, 0, 0, 0},   // 10: child at daycare 2, in the last household
};

// Lists hold person numbers, which are 1-based positions in the file, not the id column: person 1
// has id 101.
TEST(Community, ListsHoldPersonsInFileOrder) {
  const Community c = community_from(population(500, kTown), Parameters{});
  ASSERT_EQ(c.popsize, 10);
  ASSERT_EQ(c.persons.size(), 11u);

  // Households: members of one household need not be adjacent in the file.
  EXPECT_EQ(as_list(c.household_class_members(1, 1)), (List{2}));
  EXPECT_EQ(as_list(c.household_class_members(1, 2)), (List{}));
  EXPECT_EQ(as_list(c.household_class_members(1, 3)), (List{6, 8}));
  EXPECT_EQ(as_list(c.household_class_members(1, 4)), (List{4}));
  // Adults are listed class by class: class 3 (persons 6 and 8) before class 4 (person 4), and in
  // file order within a class.
  EXPECT_EQ(as_list(c.household_adults(1)), (List{6, 8, 4}));
  EXPECT_EQ(as_list(c.household_class_members(2, 1)), (List{}));
  // Class 2 gathers age classes 2, 3 and 4 of the file, here persons 3, 5 and 7.
  EXPECT_EQ(as_list(c.household_class_members(2, 2)), (List{3, 5, 7}));
  EXPECT_EQ(as_list(c.household_class_members(2, 3)), (List{1}));
  EXPECT_EQ(as_list(c.household_class_members(2, 4)), (List{9}));
  EXPECT_EQ(as_list(c.household_adults(2)), (List{1, 9}));
  for (std::int32_t cls = 1; cls <= 4; ++cls) EXPECT_TRUE(c.household_class_members(3, cls).empty());
  EXPECT_EQ(as_list(c.household_class_members(500, 2)), (List{10}));

  // Schools by level and record.
  EXPECT_EQ(as_list(c.schools[static_cast<int>(SchoolLevel::kDaycare)].of(1)), (List{2}));
  EXPECT_EQ(as_list(c.schools[static_cast<int>(SchoolLevel::kDaycare)].of(2)), (List{10}));
  EXPECT_EQ(as_list(c.schools[static_cast<int>(SchoolLevel::kElementary)].of(1)), (List{3, 5}));
  EXPECT_EQ(as_list(c.schools[static_cast<int>(SchoolLevel::kMiddle)].of(1)), (List{7}));
  EXPECT_EQ(as_list(c.schools[static_cast<int>(SchoolLevel::kHigh)].of(1)), (List{9}));
  EXPECT_EQ(c.schools[static_cast<int>(SchoolLevel::kElementary)].member_count(1), 2);
  EXPECT_EQ(c.persons[3].school_level, SchoolLevel::kElementary);
  EXPECT_EQ(c.persons[3].school_record, 1);
  EXPECT_EQ(c.persons[9].school_level, SchoolLevel::kHigh);
  EXPECT_EQ(c.persons[1].school_level, SchoolLevel::kNone);

  // Workplaces, the nursing home, age classes and age groups.
  EXPECT_EQ(as_list(c.workplaces.of(3)), (List{1, 6}));
  EXPECT_EQ(as_list(c.workplaces.of(40)), (List{8}));
  // Workplaces nobody names stay in the table with no members.
  EXPECT_EQ(c.workplaces.member_count(1), 0);
  // Resident and staff lists take persons whose column 8 or column 9 is positive, in file order.
  EXPECT_EQ(c.nursing_residents, (List{4}));
  EXPECT_EQ(c.nursing_staff, (List{6}));
  EXPECT_EQ(c.class_members[1], (List{2}));
  EXPECT_EQ(c.class_members[2], (List{3, 5, 7, 10}));
  EXPECT_EQ(c.class_members[3], (List{1, 6, 8}));
  EXPECT_EQ(c.class_members[4], (List{4, 9}));
  // Indexed by age group 1 to 9; entry 0 is unused. Group 1 counts persons 2 and 10.
  EXPECT_EQ(c.age_group_size, (std::array<std::int32_t, 10>{0, 2, 1, 1, 1, 1, 1, 1, 1, 1}));

  // Fields as read.
  const Person& p7 = c.persons[7];
  // Column 7 of this person is -5 and is not kept. has_school_id is 1 because the school id 101 is
  // not 0.
  EXPECT_EQ(p7.id, 107);
  EXPECT_EQ(p7.household, 2);
  EXPECT_EQ(p7.age_class, 2);
  EXPECT_EQ(p7.age_group, 4);
  EXPECT_EQ(p7.school_level, SchoolLevel::kMiddle);
  EXPECT_EQ(p7.school_record, 1);
  EXPECT_EQ(p7.has_school_id, 1);
  EXPECT_EQ(p7.workplace, 0);
  EXPECT_EQ(p7.vaccinated, 0);
  EXPECT_EQ(p7.initial_infective, 0);
  EXPECT_EQ(c.persons[4].nursing_resident, 1);
}

TEST(Community, ValuesSplitOverLinesAndWrittenInOctalOrHexGiveTheSamePersons) {
  // Vaccination at 0.5 with the same seed makes the comparison cover the draw sequence as well as
  // the fields read.
  const Parameters params = vaccination(0.5f, 0.5f, 0.5f, 0.5f);
  const Community plain = community_from(population(500, kTown), params, 17);

  // Each value in another notation, separated by every kind of white space.
  const char* separators[] = {"\n", " ", "\t", "\r\n", "\n\n", "  \t\n"};
  // The notation cycles with k % 4 and the separator with k % 6, so across the 91 values the
  // pairings vary, and a plus sign appears on every fifth non-negative value.
  std::string text = "0764\n";  // 500 in octal
  int k = 0;
  for (const Row& r : kTown) {
    for (std::int32_t v :
         {r.id, r.household, r.age6, r.group, r.school, r.workplace, r.col7, r.resident, r.staff}) {
      char buffer[32];
      const std::uint32_t mag = static_cast<std::uint32_t>(v < 0 ? -v : v);
      const char* sign = v < 0 ? "-" : (k % 5 == 4 ? "+" : "");
      switch (k % 4) {
        case 0:
          std::snprintf(buffer, sizeof buffer, "%s%u", sign, mag);
          break;
        case 1:
          std::snprintf(buffer, sizeof buffer, "%s0%o", sign, mag);
          break;
        case 2:
          std::snprintf(buffer, sizeof buffer, "%s0x%x", sign, mag);
          break;
        default:
          std::snprintf(buffer, sizeof buffer, "%s0X%X", sign, mag);
          break;
      }
      text += buffer;
      text += separators[k % 6];
      ++k;
    }
  }
  // The same seed 17 as the plain build, so equal descriptions mean equal persons, lists and
  // vaccination flags.
  const Community split = community_from(text, params, 17);
  EXPECT_EQ(describe(split), describe(plain));
  EXPECT_EQ(split.persons[1].id, 101);
}

TEST(Community, IdsInEveryNotationAtTheEdgesOf32Bits) {
  // The id column is kept as read, so it shows what each notation gives.
  const struct {
    const char* text;
    std::int32_t id;
  } cases[] = {{"0", 0},
               {"-0", 0},
               {"+12", 12},
               {"007", 7},
               {"0x1f", 31},
               {"999999999", 999999999},
               {"-999999999", -999999999},
               {"1000000000", 1000000000},
               {"2147483647", INT32_MAX},
               {"-2147483648", INT32_MIN},
               {"+000000000000000000017777777777", INT32_MAX}};
  // Each id becomes the first column of a record for an adult in household 1; the other columns
  // are valid.
  std::string text = "500\n";
  for (const auto& c : cases) text += std::string(c.text) + " 1 5 5 0 0 0 0 0\n";
  const Community community = community_from(text, Parameters{});
  // "+000000000000000000017777777777" shows that leading zeros do not count against the 32-bit
  // range: octal 17777777777 is INT32_MAX. "-2147483648" is accepted, although 2147483648 alone is
  // refused as beyond 32 bits.
  ASSERT_EQ(community.popsize, static_cast<std::int32_t>(std::size(cases)));
  for (std::size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(community.persons[k + 1].id, cases[k].id) << cases[k].text;
}

TEST(Community, AFileReadInBlocksGivesThePersonsOfItsText) {
  // Long enough for several read blocks, with values in every notation, so that tokens of each kind
  // are cut by a block's end somewhere; the padding of each line shifts where the cuts fall.
  const Parameters params = vaccination(0.5f, 0.5f, 0.5f, 0.5f);
  std::string text = "0764\n";
  const char* notations[] = {"%s%u", "%s0%o", "%s0x%x"};
  for (int line = 0; text.size() < 300'000; ++line) {
    const Row& r = kTown[static_cast<std::size_t>(line) % kTown.size()];
    int k = 0;
    for (std::int32_t v :
         {r.id, r.household, r.age6, r.group, r.school, r.workplace, r.col7, r.resident, r.staff}) {
      char buffer[32];
      const std::uint32_t mag = static_cast<std::uint32_t>(v < 0 ? -v : v);
      // The notation index is line + column, so each column meets each notation on some line. The
      // padding of 1 to 7 tabs or spaces moves where the block ends fall.
      std::snprintf(buffer, sizeof buffer, notations[(line + k++) % 3], v < 0 ? "-" : "", mag);
      text += buffer;
      text += std::string(static_cast<std::size_t>(1 + line % 7), line % 2 ? ' ' : '\t');
    }
    text += "\n";
  }
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
  // TextStream reads the descriptor directly, bypassing the FILE buffer, so the written bytes must
  // be flushed to the file first.
  ASSERT_EQ(std::fflush(file), 0);
  // Moves the shared file offset back to 0, so the descriptor reads from the start.
  std::rewind(file);
  RandomSource rng;
  rng.seed(17);
  TextStream in(fileno(file), false, "pop.dat");
  const Community from_file = build_population(in, params, rng, "pop.dat");
  std::fclose(file);
  EXPECT_EQ(describe(from_file), describe(community_from(text, params, 17)));
  // More than 5000 persons means the text is far longer than a few lines.
  EXPECT_GT(from_file.popsize, 5000);
}

TEST(Community, NursingHomeValuesKeepWhatTheModelReads) {
  // Column 8: above 0 lives in the nursing home, exactly 1 is visited, any value but 0 marks a resident
  // to whoever meets the person. Column 9: above 0 works there. Column 7 is checked, not kept.
  struct Case {
    std::int32_t resident, staff;
    std::int8_t folded;
    bool lives_there, works_there;
  };
  // The fold keeps 0 and 1, turns every negative value into -1 and every value above 1 into 2:
  // INT32_MIN gives -1 and INT32_MAX gives 2.
  const Case cases[] = {
      {-2147483647 - 1, -1, -1, false, false},
      {-5, 0, -1, false, false},
      {0, 1, 0, false, true},
      {1, 3, 1, true, true},
      {2, 0, 2, true, false},
      {2147483647, 2147483647, 2, true, true},
  };
  std::vector<Row> rows;
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(std::size(cases)); ++k)
    rows.push_back({k + 1, 1, 6, 9, 0, 0, -7 * k, cases[k].resident, cases[k].staff});
  const Community c = community_from(population(10, rows), Parameters{});
  List residents, staff;
  for (std::int32_t k = 0; k < static_cast<std::int32_t>(std::size(cases)); ++k) {
    SCOPED_TRACE(cases[k].resident);
    EXPECT_EQ(c.persons[k + 1].nursing_resident, cases[k].folded);
    EXPECT_EQ(c.persons[k + 1].nursing_resident, fold_nursing_resident(cases[k].resident));
    if (cases[k].lives_there) residents.push_back(k + 1);
    if (cases[k].works_there) staff.push_back(k + 1);
  }
  EXPECT_EQ(c.nursing_residents, residents);
  EXPECT_EQ(c.nursing_staff, staff);
}

TEST(Community, AgeClassFold) {
  std::vector<Row> rows;
  // Age classes 1 to 6 in the file fold into classes 1, 2, 2, 2, 3, 4.
  for (std::int32_t six = 1; six <= 6; ++six) rows.push_back({six, 1, six, 1, 0, 0, 0, 0, 0});
  const Community c = community_from(population(10, rows), Parameters{});
  const std::int32_t folded[] = {0, 1, 2, 2, 2, 3, 4};
  for (std::int32_t i = 1; i <= 6; ++i) EXPECT_EQ(c.persons[i].age_class, folded[i]) << i;
  EXPECT_EQ(as_list(c.household_class_members(1, 2)), (List{2, 3, 4}));
  EXPECT_EQ(as_list(c.household_adults(1)), (List{5, 6}));
  EXPECT_EQ(c.class_members[2], (List{2, 3, 4}));
}

TEST(Community, HouseholdsOnBothSidesOfTheByteWideClassCounts) {
  // Households of 255 and 256 members, one whose later classes begin past member 255, and small ones
  // around them; members of every class interleaved in the file.
  const std::int32_t sizes[] = {3, 255, 256, 0, 700, 2, 1};
  // Household 4 has no members and must give empty lists.
  const std::int32_t age6_of[] = {1, 2, 5, 6, 3, 6, 6};  // classes 1, 2, 3, 4, 2, 4, 4
  const std::int32_t households = static_cast<std::int32_t>(std::size(sizes));
  std::vector<Row> rows;
  std::vector<std::array<List, 5>> expected(households + 1);
  std::int32_t id = 0;
  // k runs outside and h inside, so the file interleaves all households rather than grouping them.
  for (std::int32_t k = 0; k < 700; ++k) {
    for (std::int32_t h = 1; h <= households; ++h) {
      if (k >= sizes[h - 1]) continue;
      // The household of 700 takes its first 300 members from class 1 alone.
      const std::int32_t age6 = h == 5 && k < 300 ? 1 : age6_of[(k + h) % 7];
      rows.push_back({++id, h, age6, 1, 0, 0, 0, 0, 0});
      // Mirrors the age fold: 1 to class 1, 2 to 4 to class 2, 5 to class 3 and 6 to class 4.
      const std::int32_t cls = age6 == 1 ? 1 : age6 <= 4 ? 2 : age6 - 2;
      expected[h][cls].push_back(id);
    }
  }
  const Community c = community_from(population(households, rows), Parameters{});
  ASSERT_EQ(c.popsize, id);
  for (std::int32_t h = 1; h <= households; ++h) {
    SCOPED_TRACE(h);
    List all, adults;
    const auto bounds = c.households.class_bounds(h);
    for (std::int32_t cls = 1; cls <= 4; ++cls) {
      EXPECT_EQ(as_list(c.household_class_members(h, cls)), expected[h][cls]) << cls;
      // The raw class bounds must cut out the same lists as household_class_members.
      EXPECT_EQ(as_list(c.households.members_from(bounds[cls - 1], bounds[cls])), expected[h][cls]) << cls;
      all.insert(all.end(), expected[h][cls].begin(), expected[h][cls].end());
      if (cls > 2) adults.insert(adults.end(), expected[h][cls].begin(), expected[h][cls].end());
    }
    EXPECT_EQ(as_list(c.household_members(h)), all);
    EXPECT_EQ(as_list(c.household_adults(h)), adults);
  }
  // Only households of more than 255 members appear: household 3 with 256 and household 5 with
  // 700; household 2 with 255 does not.
  EXPECT_EQ(c.households.large, (List{3, 5}));
}

TEST(Community, SchoolIdsOfNoSchool) {
  std::vector<Row> rows;
  // Ids 0, 10000, 12345, 99999 and INT32_MAX give no school level. The id column repeats the
  // school id, so the checks below can tell 0 from the rest.
  for (std::int32_t school : {0, 10000, 12345, 99999, 2147483647})
    rows.push_back({school, 1, 3, 3, school, 1, 0, 0, 0});
  const Community c = community_from(population(500, rows), Parameters{});
  for (std::int32_t i = 1; i <= c.popsize; ++i) {
    EXPECT_EQ(c.persons[i].school_level, SchoolLevel::kNone) << c.persons[i].id;
    // has_school_id records only whether the id was not 0, even when the id names no school.
    EXPECT_EQ(c.persons[i].has_school_id, c.persons[i].id != 0 ? 1 : 0) << c.persons[i].id;
  }
  for (const PlaceLists& level : c.schools) EXPECT_TRUE(level.members.empty());
  // Still at their workplace.
  EXPECT_EQ(as_list(c.workplaces.of(1)), (List{1, 2, 3, 4, 5}));
}

TEST(Community, NursingHomeMembershipNeedsAPositiveValue) {
  // Only column 8 above 0 makes a resident and only column 9 above 0 makes staff: person 2 (-1, 1)
  // is staff alone, and person 5 (INT32_MIN, INT32_MAX) is staff alone.
  const std::vector<Row> rows = {
      {1, 1, 5, 5, 0, 0, 0, 0, 2},
      {2, 1, 5, 5, 0, 0, 0, -1, 1},
      {3, 1, 6, 9, 0, 0, 0, 1, -7},
      {4, 1, 6, 9, 0, 0, 0, 2, 0},
      {5, 1, 6, 9, 0, 0, 0, -2147483647 - 1, 2147483647},
  };
  const Community c = community_from(population(10, rows), Parameters{});
  EXPECT_EQ(c.nursing_residents, (List{3, 4}));
  EXPECT_EQ(c.nursing_staff, (List{1, 2, 5}));
}

// ---------------------------------------------------------------------------------------------
// Vaccination: one draw per person, in file order, against the probability of the folded class.

std::vector<Row> mixed_town(int persons) {
  std::vector<Row> rows;
  // Households 1 to 20, age classes 1 to 6 and age groups 1 to 9 cycle with the person number,
  // with no schools or workplaces.
  for (int i = 1; i <= persons; ++i) rows.push_back({i, 1 + i % 20, 1 + i % 6, 1 + i % 9, 0, 0, 0, 0, 0});
  return rows;
}

/// The vaccination flags that persons of `rows` get from the stream seeded with `seed`.
std::vector<std::int32_t> expected_vaccinations(const std::vector<Row>& rows, const Parameters& p,
                                                std::uint32_t seed) {
  // An independent copy of the age fold. Each person takes one uniform draw, compared with the
  // probability of that person's folded class.
  static const std::int32_t kFold[] = {0, 1, 2, 2, 2, 3, 4};
  RandomSource rng;
  rng.seed(seed);
  std::vector<std::int32_t> out;
  for (const Row& r : rows) {
    const Extended u = rng.uniform_draw();
    out.push_back(ext_compare(u, Extended::from_float(p.vaccination_probability[kFold[r.age6]])) < 0 ? 1 : 0);
  }
  return out;
}

std::vector<std::int32_t> vaccinations(const Community& c) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 1; i <= c.popsize; ++i) out.push_back(c.persons[i].vaccinated);
  return out;
}

TEST(Vaccination, OneDrawPerPersonInFileOrder) {
  const Parameters params = vaccination(0.1f, 0.5f, 0.9f, 0.3f);
  const std::vector<Row> rows = mixed_town(300);
  RandomSource rng, start;
  rng.seed(4711);
  start.seed(4711);
  // Seed 4711 with 300 persons must take exactly 300 results.
  const Community a = build_population(population(20, rows), params, rng, "pop.dat");
  EXPECT_EQ(vaccinations(a), expected_vaccinations(rows, params, 4711));
  EXPECT_EQ(draws_between(start, rng), 300);

  // One person more near the front shifts the draw of every later person.
  std::vector<Row> inserted = rows;
  // The inserted row becomes person 50, so b's person i + 1 lines up with a's person i from there
  // on.
  inserted.insert(inserted.begin() + 49, Row{999, 1, 5, 5, 0, 0, 0, 0, 0});
  RandomSource rng_b;
  rng_b.seed(4711);
  const Community b = build_population(population(20, inserted), params, rng_b, "pop.dat");
  EXPECT_EQ(vaccinations(b), expected_vaccinations(inserted, params, 4711));
  EXPECT_EQ(draws_between(start, rng_b), 301);
  int changed = 0;
  for (std::int32_t i = 50; i <= 300; ++i) changed += a.persons[i].vaccinated != b.persons[i + 1].vaccinated;
  EXPECT_GT(changed, 0) << "the persons after the inserted one keep their draws";
  for (std::int32_t i = 1; i < 50; ++i) EXPECT_EQ(a.persons[i].vaccinated, b.persons[i].vaccinated);
}

TEST(Vaccination, CertainAndImpossibleProbabilities) {
  // Person 1 takes the first draw, which is exactly 1.
  const std::uint32_t seed = seed_with_first_draw_of_one();
  const std::vector<Row> rows = {{1, 1, 1, 1, 0, 0, 0, 0, 0},
                                 {2, 1, 1, 1, 0, 0, 0, 0, 0},
                                 {3, 1, 2, 1, 0, 0, 0, 0, 0},
                                 {4, 1, 1, 1, 0, 0, 0, 0, 0}};
  // Probability 1: everyone but the person whose draw is exactly 1.
  EXPECT_EQ(vaccinations(community_from(population(5, rows), vaccination(1.0f, 1.0f, 0, 0), seed)),
            (std::vector<std::int32_t>{0, 1, 1, 1}));
  // Class 2 at 0 and class 1 at 1.
  EXPECT_EQ(vaccinations(community_from(population(5, rows), vaccination(1.0f, 0.0f, 0, 0), seed)),
            (std::vector<std::int32_t>{0, 1, 0, 1}));
  // Classes 3 and 4 are at 1 but no person falls in them, so nobody is vaccinated.
  EXPECT_EQ(vaccinations(community_from(population(5, rows), vaccination(0.0f, 0.0f, 1.0f, 1.0f), seed)),
            (std::vector<std::int32_t>{0, 0, 0, 0}));
  // Above 1 even the draw of exactly 1 lies below.
  EXPECT_EQ(vaccinations(community_from(population(5, rows), vaccination(1.5f, 1.5f, 0, 0), seed)),
            (std::vector<std::int32_t>{1, 1, 1, 1}));
}

// ---------------------------------------------------------------------------------------------
// Initial infectives.

/// For three persons the draw arithmetic is exact: person r x 3 / 32767 + 1, and 32767 draws again.
struct ExpectedChoice {
  std::set<std::int32_t> chosen;
  std::int64_t draws = 0;
};
// Skips one result per person for vaccination, then draws until `count` distinct persons are
// chosen. r x 3 / 32767 + 1 maps 0 to 10922 to person 1, 10923 to 21844 to person 2 and 21845 to
// 32766 to person 3. 32767 would give 4, so it is drawn again.
ExpectedChoice expected_choice_of_three(std::uint32_t seed, int count, int vaccination_draws) {
  RandomSource rng;
  rng.seed(seed);
  for (int k = 0; k < vaccination_draws; ++k) rng.next();
  ExpectedChoice e;
  while (static_cast<int>(e.chosen.size()) < count) {
    const std::int32_t r = rng.next();
    ++e.draws;
    if (r == kDrawMax) continue;
    // The set ignores a repeated person, so the loop draws again.
    e.chosen.insert(r * 3 / 32767 + 1);
  }
  return e;
}

std::set<std::int32_t> initial_infectives(const Community& c) {
  std::set<std::int32_t> out;
  for (std::int32_t i = 1; i <= c.popsize; ++i)
    if (c.persons[i].initial_infective != 0) out.insert(i);
  return out;
}

TEST(InitialInfectives, DistinctPersonsWithRepeatedDraws) {
  // Default Parameters still take one vaccination draw per person, hence the 3 skipped results
  // below.
  const std::string three = population(2, {adult(1), adult(2), adult(3, 2)});
  int runs_with_repeats = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed)
    for (int count : {1, 2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " count " + std::to_string(count));
      RandomSource rng;
      rng.seed(seed);
      Community c = build_population(three, Parameters{}, rng, "pop.dat");
      // Copied after the build, so only the draws of the choice are counted.
      const RandomSource before = rng;
      choose_initial_infectives(c, count, rng);
      const ExpectedChoice e = expected_choice_of_three(seed, count, 3);
      EXPECT_EQ(initial_infectives(c), e.chosen);
      EXPECT_EQ(static_cast<int>(initial_infectives(c).size()), count);
      EXPECT_EQ(draws_between(before, rng), e.draws);
      if (e.draws > count) ++runs_with_repeats;
    }
  // At least one of the 120 runs must hit a repeated person, or the repeat path would go untested.
  EXPECT_GT(runs_with_repeats, 0);
}

TEST(InitialInfectives, ADrawOfExactlyOneIsRepeated) {
  const std::uint32_t seed = seed_with_first_draw_of_one();
  RandomSource rng;
  // The build takes its draws from an unseeded source; only `fresh` feeds the choice.
  Community c = build_population(population(2, {adult(1), adult(2), adult(3)}), Parameters{}, rng, "pop.dat");
  // The choice takes its draws from a stream whose next result is 32767.
  RandomSource fresh;
  fresh.seed(seed);
  const RandomSource before = fresh;
  choose_initial_infectives(c, 1, fresh);
  const ExpectedChoice e = expected_choice_of_three(seed, 1, 0);
  EXPECT_EQ(e.draws, 2);
  EXPECT_EQ(initial_infectives(c), e.chosen);
  EXPECT_EQ(draws_between(before, fresh), 2);
}

TEST(InitialInfectives, NoneTakesNoDraw) {
  // A count of 0 or below chooses nobody and leaves the state as it was.
  for (int count : {0, -3}) {
    RandomSource rng;
    rng.seed(5);
    Community c = build_population(population(2, {adult(1), adult(2)}), Parameters{}, rng, "pop.dat");
    const RandomSource before = rng;
    choose_initial_infectives(c, count, rng);
    EXPECT_EQ(rng.state(), before.state());
    EXPECT_TRUE(initial_infectives(c).empty());
  }
}

TEST(InitialInfectives, EveryPersonOfALargerTown) {
  const std::vector<Row> rows = mixed_town(50);
  RandomSource rng;
  rng.seed(8);
  Community c = build_population(population(20, rows), Parameters{}, rng, "pop.dat");
  // Choosing all 50 of 50 persons must end with every person marked, however many repeats it
  // takes.
  choose_initial_infectives(c, 50, rng);
  EXPECT_EQ(initial_infectives(c).size(), 50u);
}

// ---------------------------------------------------------------------------------------------
// Refused population files.

struct Refusal {
  // A test name, the input text, and the substrings the error message must contain.
  const char* name;
  std::string text;
  std::vector<std::string> message_parts;
};

// A valid record: person 1, an adult in household 1 with no school or workplace.
const std::string kGood = "1 1 5 5 0 0 0 0 0\n";

std::string with_row(std::int32_t households, const Row& r) {
  return std::to_string(households) + "\n" + kGood + record(r);
}

// Notes: "08" and "12abc" are refused whole rather than read in part, CR LF ends count as one
// line, a byte-order mark past the start is a bad token, and a long token is shown as its first 40
// characters and "...". 261 and 259 are refused as read, and school ids 10, 100 and 1000 name no
// level.
std::vector<Refusal> refusals() {
  // 500 households: 40 workplaces, 2 daycares, one school of each other level.
  return {
      {"empty file", "", {"pop.dat"}},
      {"only white space", " \n\t\r\n", {"pop.dat"}},
      {"no person record", "500\n", {"pop.dat", "no person record"}},
      {"negative household count", "-3\n" + kGood, {"pop.dat", "negative", "-3"}},
      {"household count not an integer", "abc\n" + kGood, {"pop.dat: line 1:", "\"abc\""}},
      {"household count 12abc", "12abc\n" + kGood, {"pop.dat", "\"12abc\""}},
      {"a word in a record",
       "500\n" + kGood + "2 1 x7 5 0 0 0 0 0\n",
       {"pop.dat: line 3, record 2, column 3", "\"x7\""}},
      {"a record over two lines", "500\n" + kGood + "2 1 5 5\n\n0 0 0 x 0\n", {"line 5, record 2, column 8"}},
      {"a byte-order mark inside the file", "500\n\xEF\xBB\xBF" + kGood, {"line 2, record 1, column 1"}},
      {"a long junk token is shown cut",
       "500\n" + std::string(5000, 'z') + "\n",
       {"line 2, record 1", "\"" + std::string(40, 'z') + "...\""}},
      {"CR LF line ends count as one line",
       "500\r\n" + kGood + "2 1 5 5 0 0 0 0 q\r\n",
       {"line 3, record 2, column 9"}},
      {"08 is not split", "500\n1 1 5 5 08 0 0 0 0\n", {"pop.dat", "record 1", "column 5", "\"08\""}},
      {"12abc is not split",
       "500\n12abc 1 5 5 0 0 0 0 0\n",
       {"pop.dat", "record 1", "column 1", "\"12abc\""}},
      {"a decimal point",
       "500\n" + kGood + "2 1 5 1.5 0 0 0 0 0\n",
       {"pop.dat", "record 2", "column 4", "\"1.5\""}},
      {"0x without digits", "500\n1 1 5 5 0 0x 0 0 0\n", {"pop.dat", "record 1", "column 6", "\"0x\""}},
      {"a sign alone", "500\n1 1 5 5 0 0 - 0 0\n", {"pop.dat", "record 1", "column 7", "\"-\""}},
      {"beyond 32 bits",
       "500\n1 1 5 5 0 0 2147483648 0 0\n",
       {"pop.dat", "record 1", "column 7", "\"2147483648\""}},
      {"hex beyond 32 bits", "500\n1 1 5 5 0 0 0 0x100000000 0\n", {"pop.dat", "record 1", "column 8"}},
      {"last record cut short", "500\n" + kGood + "2 1 5", {"pop.dat: line 3: record 2", "cut short"}},
      {"last record one value short",
       "500\n" + kGood + "2 1 5 5 0 0 0 0\n",
       {"pop.dat", "record 2", "cut short"}},
      {"household 0", with_row(500, {2, 0, 5, 5, 0, 0, 0, 0, 0}), {"pop.dat", "record 2", "column 2"}},
      {"household beyond the count",
       with_row(500, {2, 501, 5, 5, 0, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 2", "501"}},
      {"household count 0", "0\n" + kGood, {"pop.dat", "record 1", "column 2"}},
      {"age class 0", with_row(500, {2, 1, 0, 5, 0, 0, 0, 0, 0}), {"pop.dat", "record 2", "column 3"}},
      {"age class 7", with_row(500, {2, 1, 7, 5, 0, 0, 0, 0, 0}), {"pop.dat", "record 2", "column 3", "7"}},
      {"age group 0", with_row(500, {2, 1, 5, 0, 0, 0, 0, 0, 0}), {"pop.dat", "record 2", "column 4"}},
      {"age group 10",
       with_row(500, {2, 1, 5, 10, 0, 0, 0, 0, 0}),
       {"pop.dat: line 3, record 2, column 4", "10"}},
      // Values that a byte would wrap into the valid range (261 to 5, 259 to 3) are refused as read.
      {"age class 261",
       with_row(500, {2, 1, 261, 5, 0, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 3", "261"}},
      {"age group 259",
       with_row(500, {2, 1, 5, 259, 0, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 4", "259"}},
      {"negative workplace",
       with_row(500, {2, 1, 5, 5, 0, -1, 0, 0, 0}),
       {"pop.dat", "record 2", "column 6"}},
      {"workplace beyond the count",
       with_row(500, {2, 1, 5, 5, 0, 41, 0, 0, 0}),
       {"pop.dat", "record 2", "column 6", "41"}},
      {"no workplace in a small town",
       with_row(12, {2, 1, 5, 5, 0, 1, 0, 0, 0}),
       {"pop.dat", "record 2", "column 6"}},
      {"negative school id",
       with_row(500, {2, 1, 5, 5, -1, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5", "-1"}},
      {"school id 10",
       with_row(500, {2, 1, 3, 3, 10, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5", "10"}},
      {"school id 100",
       with_row(500, {2, 1, 3, 3, 100, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5", "100"}},
      {"school id 1000",
       with_row(500, {2, 1, 3, 3, 1000, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5", "1000"}},
      {"daycare beyond the count",
       with_row(500, {2, 1, 1, 1, 3, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"elementary beyond the count",
       with_row(500, {2, 1, 3, 3, 12, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"middle beyond the count",
       with_row(500, {2, 1, 3, 3, 102, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"high beyond the count",
       with_row(500, {2, 1, 3, 3, 1002, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"high school 9999",
       with_row(500, {2, 1, 3, 3, 9999, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"no daycare below 250 households",
       with_row(249, {2, 1, 1, 1, 1, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"no elementary below 500",
       with_row(499, {2, 1, 3, 3, 11, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"no middle below 500",
       with_row(499, {2, 1, 3, 3, 101, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
      {"daycare 9 with 8 daycares",
       with_row(2750, {2, 1, 1, 1, 9, 0, 0, 0, 0}),
       {"pop.dat", "record 2", "column 5"}},
  };
}

// Each message must contain every expected part and stay on one line.
TEST(PopulationFile, RefusedFilesNameTheFileRecordAndColumn) {
  for (const Refusal& r : refusals()) {
    SCOPED_TRACE(r.name);
    try {
      community_from(r.text, Parameters{});
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      for (const std::string& part : r.message_parts)
        EXPECT_NE(message.find(part), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << "one line: " << message;
    }
  }
}

TEST(PopulationFile, AHouseholdCountTheRecordsCannotFillIsRefused) {
  struct Case {
    std::int64_t households;
    std::int32_t persons;
    bool accepted;
  };
  // The accepted counts reach max(100 000, 100 x persons): 999 persons allow 100 000 households,
  // and 1001 persons allow 100 100 but not 100 101.
  const Case cases[] = {
      {100'000, 1, true},    {100'001, 1, false},    {100'000, 999, true},       {100'001, 1001, true},
      {100'100, 1001, true}, {100'101, 1001, false}, {2'000'000'000, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.households) + " households, " + std::to_string(c.persons) + " persons");
    std::vector<Row> rows;
    for (std::int32_t i = 1; i <= c.persons; ++i) rows.push_back(adult(i, i));
    const std::string text = population(static_cast<std::int32_t>(c.households), rows);
    if (c.accepted) {
      EXPECT_EQ(community_from(text, Parameters{}).counts.n_households, c.households);
      continue;
    }
    try {
      community_from(text, Parameters{});
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(
          std::string(e.what()).rfind("pop.dat: line 1: " + std::to_string(c.households) + " households", 0),
          0u)
          << e.what();
    }
  }
}

TEST(PopulationFile, AByteOrderMarkAtTheStartIsSkipped) {
  // Without the mark the same text gives the same households, persons and fields.
  const std::string plain = "500\n" + kGood + "2 1 3 3 0 1 0 0 0\n";
  const Community with_mark = community_from("\xEF\xBB\xBF" + plain, Parameters{});
  const Community without = community_from(plain, Parameters{});
  EXPECT_EQ(with_mark.counts.n_households, 500);
  ASSERT_EQ(with_mark.popsize, 2);
  EXPECT_EQ(with_mark.persons[2].workplace, without.persons[2].workplace);
}

TEST(PopulationFile, TheLabelGivenIsTheFileNamed) {
  RandomSource rng;
  try {
    build_population("7\n1 1", Parameters{}, rng, "/some/dir/pop.dat");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    // The label is used as passed, full path included, at the very start of the message.
    EXPECT_EQ(std::string(e.what()).rfind("/some/dir/pop.dat", 0), 0u) << e.what();
  }
}

TEST(PopulationFile, ValuesAtTheEdgesOfTheirRangesAreAccepted) {
  // Ids and column 7 at INT32_MIN and INT32_MAX, together with the last household, the last
  // daycare, the last workplace and the only school of each other level.
  const std::vector<Row> rows = {
      {-2147483647 - 1, 500, 6, 9, 2, 40, -2147483647 - 1, 0,
       0},                                             // last household, daycare 2, last workplace
      {2147483647, 1, 1, 1, 11, 0, 2147483647, 0, 0},  // the only elementary school
      {3, 1, 3, 3, 101, 0, 0, 0, 0},                   // the only middle school
      {4, 1, 4, 4, 1001, 0, 0, 0, 0},                  // the only high school
      {5, 1, 5, 5, 10000, 1, 0, 0, 0},                 // no school
  };
  Community c;
  ASSERT_NO_THROW(c = community_from(population(500, rows), Parameters{}));
  EXPECT_EQ(c.popsize, 5);
  EXPECT_EQ(c.persons[1].id, -2147483647 - 1);
  // Ten daycares: ids 1 to 9 reach records 1 to 9; record 10 stays empty.
  std::vector<Row> daycares;
  for (std::int32_t id = 1; id <= 9; ++id) daycares.push_back({id, 1, 1, 1, id, 0, 0, 0, 0});
  // 2500 households give 10 daycares, but daycare id 10 is refused, so record 10 cannot be named.
  const Community d = community_from(population(2500, daycares), Parameters{});
  ASSERT_EQ(d.counts.n_daycares, 10);
  for (std::int32_t id = 1; id <= 9; ++id)
    EXPECT_EQ(as_list(d.schools[static_cast<int>(SchoolLevel::kDaycare)].of(id)), (List{id}));
  EXPECT_EQ(d.schools[static_cast<int>(SchoolLevel::kDaycare)].member_count(10), 0);
}

}  // namespace
}  // namespace orvane
