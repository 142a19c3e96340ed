// The keyword tables as data: typed targets, where each keyword's values live in the record, the
// intervention table as rows of the parameter table, and the look-ups the tools use.

#include "config/keyword_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/parameters.hpp"

namespace orvane {
namespace {

// A keyword's conversion must match its field's number type, or the table does not compile.
static_assert(FieldOf<&Parameters::theta, float>);
// The negative checks show the match is exact: a float field rejects an int32 conversion and an
// int32 field rejects a float one, so a mistyped table row fails to build instead of misreading
// bytes.
static_assert(!FieldOf<&Parameters::theta, std::int32_t>);
static_assert(FieldOf<&Parameters::seed, std::int32_t>);
static_assert(!FieldOf<&Parameters::seed, float>);
static_assert(FieldOf<&Parameters::household_contact_rate, float>);
// The two contact-rate matrices are indexed alike, yet only the household one passes as float, so
// each matrix row in the table carries its own value kind.
static_assert(!FieldOf<&Parameters::community_contact_rate, float>);
static_assert(FieldOf<&Parameters::trans_prob, float>);

/// The bytes of `p` that the values of `e` occupy, as [begin, end) offsets.
std::pair<std::size_t, std::size_t> bytes_of(const KeywordEntry& e, const Parameters& p) {
  // Picks the span by the entry's kind and views it as bytes, so an int entry and a float entry of
  // equal count give ranges of equal size.
  const std::span<const std::byte> bytes =
      e.kind == ValueKind::kInt ? std::as_bytes(e.ints(p)) : std::as_bytes(e.floats(p));
  // Subtracting the record's address turns the span's position into an offset inside p; the test
  // below expects that offset to land within sizeof(Parameters).
  const auto begin = static_cast<std::size_t>(bytes.data() - reinterpret_cast<const std::byte*>(&p));
  return {begin, begin + bytes.size()};
}

TEST(KeywordTable, EveryKeywordHasFieldsOfItsOwn) {
  const Parameters p;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const KeywordEntry& e : baseline_keyword_table()) {
    SCOPED_TRACE(e.keyword);
    // A title is a string, not numbers, so it has no byte range; it only has to be the record's
    // own title member.
    if (e.kind == ValueKind::kTitle) {
      EXPECT_EQ(&e.title(p), &p.title);
      continue;
    }
    const auto range = bytes_of(e, p);
    // Every int32 and float value is 4 bytes, so a keyword taking 3 values must cover exactly 12
    // bytes.
    EXPECT_EQ(range.second - range.first, static_cast<std::size_t>(e.count) * 4);
    EXPECT_LE(range.second, sizeof(Parameters));
    ranges.push_back(range);
  }
  // Sorted by start, neighbouring ranges must not overlap: [0,4) then [4,12) passes since 4 <= 4,
  // while [0,8) then [4,12) fails because two keywords would write the same bytes.
  std::ranges::sort(ranges);
  for (std::size_t k = 1; k < ranges.size(); ++k) EXPECT_LE(ranges[k - 1].second, ranges[k].first) << k;
}

TEST(KeywordTable, MatrixKeywordsNameRowThenColumn) {
  Parameters p;
  struct Matrix {
    const char* stem;
    std::function<const void*(int, int)> cell;
  };
  const Matrix matrices[] = {
      {"household-contact-rate-", [&p](int i, int j) { return p.household_contact_rate[i][j].data(); }},
      {"community-contact-rate-", [&p](int i, int j) { return p.community_contact_rate[i][j].data(); }},
      {"household-duration-", [&p](int i, int j) { return p.household_duration[i][j].data(); }},
      {"community-duration-", [&p](int i, int j) { return p.community_duration[i][j].data(); }},
      {"trans-prob-", [&p](int i, int j) { return &p.trans_prob[i][j]; }},
  };
  int found = 0;
  for (const Matrix& m : matrices)
    for (int i = 1; i <= 5; ++i)
      for (int j = 1; j <= 5; ++j) {
        // Indices 1 to 5 index the arrays unchanged, so community-duration-2-4 must land on
        // community_duration[2][4], row before column.
        const std::string keyword = m.stem + std::to_string(i) + "-" + std::to_string(j);
        const KeywordEntry* e = find_keyword(baseline_keyword_table(), keyword);
        // Not every row and column pair has a keyword; a missing name is skipped and not counted.
        if (e == nullptr) continue;
        ++found;
        const void* first = e->kind == ValueKind::kInt ? static_cast<const void*>(e->ints(p).data())
                                                       : static_cast<const void*>(e->floats(p).data());
        EXPECT_EQ(first, m.cell(i, j)) << keyword;
      }
  // Of the 125 names tried, four stems have 15 keywords each and one has 16, so 76 in all; a
  // dropped or renamed entry changes this count.
  EXPECT_EQ(found, 4 * 15 + 16);
}

TEST(KeywordTable, InterventionTableIsRowsOfTheParameterTable) {
  const Parameters p;
  for (const KeywordEntry& e : override_keyword_table()) {
    SCOPED_TRACE(e.keyword);
    // Each intervention keyword must exist in the parameter table with the same kind, count and
    // field bytes, so both files write a value to the same place.
    const KeywordEntry* base = find_keyword(baseline_keyword_table(), e.keyword);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->kind, e.kind);
    EXPECT_EQ(base->count, e.count);
    if (e.kind != ValueKind::kTitle) {
      EXPECT_EQ(bytes_of(*base, p), bytes_of(e, p));
    }
  }
  // The same data pointer means keyword_table hands out these very tables, not copies.
  EXPECT_EQ(keyword_table(KeywordFile::kIntervention).data(), override_keyword_table().data());
  EXPECT_EQ(keyword_table(KeywordFile::kBaseline).data(), baseline_keyword_table().data());
}

TEST(KeywordTable, FindKeywordMatchesWholeKeywordsOnly) {
  const struct {
    KeywordFile file;
    const char* keyword;
    bool found;
  } cases[] = {
      {KeywordFile::kBaseline, "seed", true},
      {KeywordFile::kBaseline, "vaccination-probability-5", true},
      {KeywordFile::kBaseline, "see", false},
      {KeywordFile::kBaseline, "#seed", false},
      {KeywordFile::kBaseline, "the seed", false},
      {KeywordFile::kBaseline, "", false},
      {KeywordFile::kIntervention, "title", true},
      {KeywordFile::kIntervention, "vaccination-probability-5", false},
      {KeywordFile::kIntervention, "seed", false},
  };
  for (const auto& c : cases) {
    // The look-up wants the bare keyword: a leading "#", a prefix, extra words and the empty
    // string all miss, and the intervention table lacks seed and vaccination-probability-5.
    const KeywordEntry* e = find_keyword(keyword_table(c.file), c.keyword);
    EXPECT_EQ(e != nullptr, c.found) << c.keyword;
    if (e != nullptr) {
      EXPECT_EQ(e->keyword, c.keyword);
    }
  }
}

TEST(KeywordTable, FirstDifferenceComparesBitsInTableOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each case changes a copy of a and names the keyword expected from each table; -0 and +0
  // compare equal as floats but differ in bits, so theta is reported where the table names it and
  // nullopt where it does not.
  const struct {
    const char* name;
    void (*change)(Parameters&);
    std::optional<std::string> baseline, intervention;
  } cases[] = {
      {"nothing", [](Parameters&) {}, std::nullopt, std::nullopt},
      {"-0 against +0", [](Parameters& p) { p.theta = -0.0f; }, "theta", std::nullopt},
      {"one weekend value", [](Parameters& p) { p.community_duration[2][4][1] = 1; },
       "community-duration-2-4", std::nullopt},
      {"the title's line feed", [](Parameters& p) { p.title += "\n"; }, "title", "title"},
      {"a field no keyword names", [](Parameters& p) { p.hospitalization_given_illness[0] = 1; },
       std::nullopt, std::nullopt},
      {"the first of two, in table order",
       [](Parameters& p) {
         // Both tables report days-before-send-ill-home, so it precedes vaccination-probability-3
         // in each table's order and the search stops at the first differing entry.
         p.vaccination_probability[3] = 0.5f;
         p.days_before_send_ill_home = 2;
       },
       "days-before-send-ill-home", "days-before-send-ill-home"},
      {"only a keyword of the parameter file", [](Parameters& p) { p.vaccination_probability[5] = 1; },
       "vaccination-probability-5", std::nullopt},
  };
  Parameters a;
  a.title = "Town";
  // NaN never equals itself, so comparing values would report phi in every case; the expected
  // answers hold only because fields are compared by their bits.
  a.phi = nan;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parameters b = a;  // the same NaN bits on both sides are no difference
    c.change(b);
    EXPECT_EQ(first_difference(a, b, baseline_keyword_table()), c.baseline);
    // The records are passed in the other order here, so the reported keyword must not depend on
    // which record comes first.
    EXPECT_EQ(first_difference(b, a, override_keyword_table()), c.intervention);
  }
}

}  // namespace
}  // namespace orvane
