// The adjustment after the keyword files: shortened nursing-home durations and mirrored matrices.

#include "config/parameters.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/test_support.hpp"

namespace orvane {
namespace {

using testing::parameters_from;

// The test expects each nursing-home duration to be scaled by one minus the reduction in single
// precision and then cut toward zero: 0.5 on 15 7 gives 7.5 and 3.5, so 7 and 3; 0.25 on -8 -9
// gives -6 and -6.75, so -6 and -6; -0.5 on 10 11 lengthens to 15 and 16.5, so 15 and 16.
TEST(AdjustParameters, NursingHomeDurationsAreShortenedAndTruncated) {
  struct Case {
    const char* reduction;
    const char* durations;
    Pair<std::int32_t> expected;
  };
  // The single-precision fraction is not exact: 0.1 is a little above 0.1, so 0.9 x 10 falls below 9.
  const Case cases[] = {
      {"0.1", "10 10", {8, 8}}, {"0.2", "10 20", {7, 15}},   {"0.5", "15 7", {7, 3}},
      {"0", "10 3", {10, 3}},   {"1", "10 3", {0, 0}},       {"0.25", "-8 -9", {-6, -6}},
      {"0.75", "0 1", {0, 0}},  {"-0.5", "10 11", {15, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reduction) + " on " + c.durations);
    // The resident and staff durations follow one reduction, the family visits the other.
    const Parameters staff =
        parameters_from(std::string("#nursing-home-duration-reduction\n") + c.reduction +
                        "\n#nursing-duration\n" + c.durations + "\n#nurs-work-duration\n" + c.durations +
                        "\n#nurs-fam-duration\n" + c.durations + "\n");
    // Both the resident and the staff durations are expected to take the nursing-home reduction.
    EXPECT_EQ(staff.nursing_duration, c.expected);
    EXPECT_EQ(staff.nurs_work_duration, c.expected);
    // This file has no reduction keyword, so it gives the unreduced value to compare against.
    const Parameters untouched = parameters_from(std::string("#nurs-fam-duration\n") + c.durations + "\n");
    // The nursing-home reduction must leave the family visits as read.
    EXPECT_EQ(staff.nurs_fam_duration, untouched.nurs_fam_duration);

    // The same reduction value and durations are given under the household-members keyword this
    // time, so only the family visits should change.
    const Parameters family = parameters_from(
        std::string("#nursing-home-household-members-reduce-duration\n") + c.reduction +
        "\n#nurs-fam-duration\n" + c.durations + "\n#nursing-duration\n" + c.durations + "\n");
    EXPECT_EQ(family.nurs_fam_duration, c.expected);
    // The same duration text was given to both fields, so the unreduced family value is also the
    // unreduced resident value.
    EXPECT_EQ(family.nursing_duration, untouched.nurs_fam_duration);
  }
}

TEST(AdjustParameters, HospitalVisitsAreNeverShortened) {
  const Parameters p = parameters_from(
      "#nursing-home-duration-reduction\n0.5\n#nursing-home-household-members-reduce-duration\n0.5\n"
      "#hosp-fam-duration\n10 15\n");
  // Neither reduction keyword may touch the hospital family visits.
  EXPECT_EQ(p.hosp_fam_duration, (Pair<std::int32_t>{10, 15}));
}

// A reduction of -1e30 makes the factor about 1e30, far outside the int32 range, so the result
// must clamp to the type's limits rather than wrap around.
TEST(AdjustParameters, AbsurdReductionsSaturateInsteadOfOverflowing) {
  const Parameters p = parameters_from(
      "#nursing-home-duration-reduction\n-1e30\n#nursing-duration\n100 -100\n#nurs-work-duration\n0 1\n");
  EXPECT_EQ(p.nursing_duration, (Pair<std::int32_t>{std::numeric_limits<std::int32_t>::max(),
                                                    std::numeric_limits<std::int32_t>::min()}));
  // Zero times the huge factor stays 0, and 1 times it clamps to the maximum.
  EXPECT_EQ(p.nurs_work_duration, (Pair<std::int32_t>{0, std::numeric_limits<std::int32_t>::max()}));
}

TEST(AdjustParameters, MirrorsTheFourPairMatrices) {
  // Every entry on and above the diagonal gets its own values, rows and columns 1 to 5.
  std::string text;
  // Only the upper triangle, j from i to 5, is written, so any value below the diagonal can only
  // come from mirroring. For i=2 and j=3 the lines are "2.31 2.32", "231 232", "233 234" and "235
  // 236".
  for (int i = 1; i <= 5; ++i)
    for (int j = i; j <= 5; ++j) {
      const std::string ij = std::to_string(i) + "-" + std::to_string(j);
      const std::string f = std::to_string(i) + "." + std::to_string(j);
      const std::string n = std::to_string(10 * i + j);
      text += "#household-contact-rate-" + ij + "\n" + f + "1 " + f + "2\n";
      text += "#community-contact-rate-" + ij + "\n" + n + "1 " + n + "2\n";
      text += "#household-duration-" + ij + "\n" + n + "3 " + n + "4\n";
      text += "#community-duration-" + ij + "\n" + n + "5 " + n + "6\n";
    }
  // All sixteen transmission entries are written, for example 2-3 as 0.23, so any mirroring of
  // them would overwrite a value that was read.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      text += "#trans-prob-" + std::to_string(i) + "-" + std::to_string(j) + "\n0." + std::to_string(i) +
              std::to_string(j) + "\n";
  const Parameters p = parameters_from(text);

  for (int i = 1; i <= 5; ++i)
    for (int j = i; j <= 5; ++j) {
      SCOPED_TRACE(std::to_string(i) + "-" + std::to_string(j));
      const std::string f = std::to_string(i) + "." + std::to_string(j);
      // The integer values are rebuilt from n: 10 * 23 + 1 = 231 matches the "231" written for
      // 2-3.
      const std::int32_t n = 10 * i + j;
      // The file's own entries are kept as read.
      EXPECT_EQ(p.household_contact_rate[i][j], (Pair<float>{std::stof(f + "1"), std::stof(f + "2")}));
      EXPECT_EQ(p.community_contact_rate[i][j], (Pair<std::int32_t>{10 * n + 1, 10 * n + 2}));
      EXPECT_EQ(p.household_duration[i][j], (Pair<std::int32_t>{10 * n + 3, 10 * n + 4}));
      EXPECT_EQ(p.community_duration[i][j], (Pair<std::int32_t>{10 * n + 5, 10 * n + 6}));
      // A diagonal entry has no partner to mirror into.
      if (i == j) continue;
      // Column 5 is the only j that is never 4 or less, so its partner position is in row 5.
      if (j <= 4) {
        // Below the diagonal: both values of the pair copied to the same positions.
        EXPECT_EQ(p.household_contact_rate[j][i], p.household_contact_rate[i][j]);
        EXPECT_EQ(p.community_contact_rate[j][i], p.community_contact_rate[i][j]);
        EXPECT_EQ(p.household_duration[j][i], p.household_duration[i][j]);
        EXPECT_EQ(p.community_duration[j][i], p.community_duration[i][j]);
      } else {
        // Row 5 takes no part.
        EXPECT_EQ(p.household_contact_rate[5][i], (Pair<float>{0, 0}));
        EXPECT_EQ(p.community_contact_rate[5][i], (Pair<std::int32_t>{0, 0}));
        EXPECT_EQ(p.household_duration[5][i], (Pair<std::int32_t>{0, 0}));
        EXPECT_EQ(p.community_duration[5][i], (Pair<std::int32_t>{0, 0}));
      }
    }
  // The transmission probabilities are given in full and not mirrored.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      EXPECT_EQ(p.trans_prob[i][j], std::stof("0." + std::to_string(i) + std::to_string(j))) << i << "-" << j;
}

// Only a few entries are given here, so every position the test reads that was not written must
// still hold zero.
TEST(AdjustParameters, MirroringCopiesPairsButNotTransmissionOrRowFive) {
  const Parameters p = parameters_from(
      "#household-contact-rate-1-2\n0.5 0.25\n#household-duration-1-2\n30 60\n#trans-prob-1-2\n0.3\n"
      "#household-contact-rate-1-5\n0.9 0.8\n");
  EXPECT_EQ(p.household_contact_rate[2][1], (Pair<float>{0.5f, 0.25f}));
  EXPECT_EQ(p.household_duration[2][1], (Pair<std::int32_t>{30, 60}));
  // trans_prob[1][2] is set, but its mirrored position keeps the default of zero.
  EXPECT_EQ(p.trans_prob[2][1], 0.0f);
  EXPECT_EQ(p.household_contact_rate[1][5], (Pair<float>{0.9f, 0.8f}));
  // The 1-5 entry is read as given, but row 5 still gets no copy.
  EXPECT_EQ(p.household_contact_rate[5][1], (Pair<float>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace orvane
