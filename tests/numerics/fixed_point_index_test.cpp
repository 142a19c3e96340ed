// The fixed-point index of a draw over a list: against the extended product for every generator
// value, the whole quotients, the draw table's scale and the lengths that need no test.

#include "numerics/fixed_point_index.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvane {
namespace {

/// trunc(draw_value(r) x n) as the index computes it before it maps a draw of exactly 1 to the
/// last member: the untested index away from whole quotients, the extended product near them.
std::int64_t scaled(std::int64_t n, std::int32_t r) {
  const FixedPointScale scale(n);
  return scale.near_whole(r) ? scaled_draw_extended(r, n) : scale.untested_index(r);
}

TEST(FixedPointScale, AgreesWithTheExtendedProductForEveryGeneratorValue) {
  // Every list length up to 1100 (households, schools, small workplaces), then lengths of large
  // towns' lists and the extremes of the supported range.
  std::vector<std::int64_t> sizes;
  for (std::int64_t n = 0; n <= 1100; ++n) sizes.push_back(n);
  for (const std::int64_t n : {4096LL, 9999LL, 32766LL, 32767LL, 32768LL, 65534LL, 98294LL, 131068LL,
                               250001LL, 738521LL, 1000000LL, 2147450880LL, 2147483647LL})
    sizes.push_back(n);
  for (const std::int64_t n : sizes) {
    const FixedPointScale scale(n);
    for (std::int32_t r = 0; r <= kDrawMax; ++r) {
      const std::int64_t expected = scaled_draw_extended(r, n);
      // Below the test for a whole quotient the truncated product itself; then the list index,
      // where a draw of exactly 1 takes the last member.
      ASSERT_EQ(scaled(n, r), expected) << "r=" << r << " n=" << n;
      if (n > 0) {
        ASSERT_EQ(scale.index(r), expected == n ? n - 1 : expected) << "r=" << r << " n=" << n;
      }
    }
  }
}

TEST(FixedPointScale, WholeQuotientsThatTheExtendedProductRoundsDown) {
  // r x n / 32767 is exactly 15 and 5; the extended product lies just below, so the index is one less.
  EXPECT_EQ(scaled(21, 23405), 14);
  EXPECT_EQ(scaled(151, 1085), 4);
  EXPECT_EQ(scaled(9999, kDrawMax), 9999);  // a draw of exactly 1
}

TEST(FixedPointScale, TheDrawTableScaleIndexesEveryGeneratorValueByItself) {
  const FixedPointScale table = FixedPointScale::draw_table();
  for (std::int32_t r = 0; r <= kDrawMax; ++r) ASSERT_EQ(table.index(r), r);
}

TEST(FixedPointScale, WithoutAFactorOf32767TheIndexNeedsNoTest) {
  // Lengths around the factors 7, 31 and 151 and a few long ones: where no factor is shared, every
  // generator value's untested index is its index; the draw table's scale needs no test either.
  std::vector<std::int64_t> lengths;
  for (std::int64_t n = 1; n <= 320; ++n) lengths.push_back(n);
  for (const std::int64_t n : {1057, 4681, 32766, 32767, 32768, 65535, 65536, 1'000'003, 2'147'483'647})
    lengths.push_back(n);
  for (const std::int64_t n : lengths) {
    const FixedPointScale scale(n);
    const bool shares_a_factor = n % 7 == 0 || n % 31 == 0 || n % 151 == 0;
    ASSERT_EQ(scale.index_needs_no_test(), !shares_a_factor) << "n=" << n;
    if (!shares_a_factor) {
      ASSERT_TRUE(scale.untested_index_agrees()) << "n=" << n;
    }
  }
  EXPECT_FALSE(FixedPointScale(21).untested_index_agrees());  // 23405 x 21 / 32767 is exactly 15
  EXPECT_TRUE(FixedPointScale::draw_table().index_needs_no_test());
  EXPECT_TRUE(FixedPointScale::draw_table().untested_index_agrees());
}

}  // namespace
}  // namespace orvane
