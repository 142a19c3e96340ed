// The integer emulation of the 80-bit extended format and the draws built on it: known answers that
// hold on every platform, and on x86-64 a bit-for-bit comparison with the hardware long double.

#include "numerics/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "numerics/random_source.hpp"

namespace orvane {
namespace {

// Formats a value as sign, 64-bit significand in hex and binary exponent, so the value reads as
// mant × 2^exp; the longest result, about 32 characters, fits the 80-character buffer.
std::string show(const Extended& e) {
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%s0x%016llx*2^%d", e.negative ? "-" : "",
                static_cast<unsigned long long>(e.mant), static_cast<int>(e.exp));
  return buffer;
}

/// Same value and same normalised representation (a zero is any zero).
::testing::AssertionResult same(const Extended& actual, const Extended& expected) {
  // Kinds are compared first, so a finite result never matches a NaN, infinity or zero expected
  // value, whatever its fields hold.
  if (actual.kind != expected.kind)
    return ::testing::AssertionFailure()
           << "kind " << static_cast<int>(actual.kind) << ", expected " << static_cast<int>(expected.kind);
  // Any NaN matches any NaN: sign and significand of a NaN are not compared.
  if (actual.is_nan()) return ::testing::AssertionSuccess();
  // Infinities match only when their signs agree.
  if (actual.is_infinite() && actual.negative == expected.negative) return ::testing::AssertionSuccess();
  // A zero of either sign matches a zero of either sign, since the checks treat +0 and -0 as the
  // same value.
  if (actual.is_zero() && expected.is_zero()) return ::testing::AssertionSuccess();
  // Finite values must agree field by field, which also demands the same normalised form, not just
  // the same value.
  if (actual.mant == expected.mant && actual.exp == expected.exp && actual.negative == expected.negative)
    return ::testing::AssertionSuccess();
  // The message shows both values in the show() form so a one-unit difference in the last
  // significand bit is visible.
  return ::testing::AssertionFailure() << show(actual) << ", expected " << show(expected);
}

// Only the top significand bit is set and the exponent is lowered by 63, so the value is 2^63 ×
// 2^(e−63) = 2^e in normalised form; power_of_two(64) is 0x8000000000000000 × 2^1.
Extended power_of_two(std::int32_t e) {
  return Extended{std::uint64_t{1} << 63, e - 63, false};
}

// ---------------------------------------------------------------------------------------------
// Portable known answers.

TEST(DrawValue, EndpointsAreExactlyZeroAndOne) {
  // The smallest generator value gives exactly zero, not a tiny positive number.
  EXPECT_TRUE(draw_value(0).is_zero());
  // The largest generator value must reach exactly 1, which depends on how the scale constant
  // rounds.
  EXPECT_TRUE(same(draw_value(kDrawMax), Extended::from_int(1)));
  // C = 0x1000200040008001 x 2^-75, just below 1/32767; C x 32767 rounds back up to exactly 1.
  EXPECT_TRUE(same(kDrawScale, Extended{0x1000200040008001ULL << 3, -78, false}));
  // This is the same product draw_value forms for the top generator value, so it pins the rounding
  // that makes the endpoint exactly 1.
  EXPECT_TRUE(same(ext_mul(kDrawScale, Extended::from_int(32767)), Extended::from_int(1)));
}

// The loop stops one below kDrawMax so r + 1 stays in range; strict order means no two generator
// values give the same draw.
TEST(DrawValue, GrowsStrictlyWithTheGeneratorValue) {
  for (std::int32_t r = 0; r < kDrawMax; ++r)
    ASSERT_LT(ext_compare(draw_value(r), draw_value(r + 1)), 0) << r;
}

// Each case gives the generator value r, the range size n and the truncated scaled draw both
// integer-draw functions must return.
TEST(IntegerDraw, KnownAnswersOnEveryPlatform) {
  struct Case {
    std::int32_t r;
    std::int64_t n;
    std::int64_t expected;
  };
  // The first cases are exact multiples in real arithmetic: 23405 × 21 = 491505 = 15 × 32767, yet
  // the rounded product lands just under 15 and truncates to 14; 16384 × 2 = 32768 lies just over
  // 32767, giving 1.
  std::vector<Case> cases = {
      {23405, 21, 14},  // 23405 x 21 / 32767 is exactly 15; the extended product falls just below
      {1085, 151, 4},   // exactly 5 in real arithmetic
      {0, 21, 0},      {kDrawMax, 21, 21}, {kDrawMax, 1, 1}, {kDrawMax, 9999, 9999},
      {1, 32767, 1},  // C x 32767 rounds to exactly 1
      {16384, 2, 1},
  };
  // 4681 × 7 = 32767, so r = 4681k makes r × 7 / 32767 exactly k; these cases expect the rounded
  // product to reach k rather than fall just below it.
  for (std::int64_t k = 0; k <= 7; ++k) cases.push_back({static_cast<std::int32_t>(4681 * k), 7, k});
  for (const Case& c : cases) {
    // The trace names the failing r and n, since one case can break either function.
    SCOPED_TRACE("r=" + std::to_string(c.r) + " n=" + std::to_string(c.n));
    // scaled_draw and scaled_draw_extended must give the same answer on every case, the first
    // through its shortcut and the second through the full extended product.
    EXPECT_EQ(scaled_draw(c.r, c.n), c.expected);
    EXPECT_EQ(scaled_draw_extended(c.r, c.n), c.expected);
  }
}

// Every generator value is tried for each n up to 160, which covers all the small ranges
// exhaustively.
TEST(IntegerDraw, FastPathAgreesWithTheExtendedProductForEveryValue) {
  // scaled_draw decides most cases from the exact quotient; it must never differ from the product.
  for (std::int64_t n = 1; n <= 160; ++n)
    for (std::int32_t r = 0; r <= kDrawMax; ++r)
      ASSERT_EQ(scaled_draw(r, n), scaled_draw_extended(r, n)) << "r=" << r << " n=" << n;
  // Large sizes, including 2^31 − 1, 2^32 and 2^32 + 1, reach products beyond 32 bits; stepping r
  // by 7 keeps the run short while still sampling the whole range.
  for (std::int64_t n : {9999LL, 65535LL, 100003LL, 2147483647LL, 4294967296LL, 4294967297LL})
    for (std::int32_t r = 0; r <= kDrawMax; r += 7)
      ASSERT_EQ(scaled_draw(r, n), scaled_draw_extended(r, n)) << "r=" << r << " n=" << n;
}

// The sizes run from 1 up to above kDrawMax, so the guarded check below is skipped for 123456.
TEST(IntegerDraw, PlusOneRunsFromOneToNPlusOne) {
  for (std::int64_t n : {1LL, 3LL, 21LL, 9999LL, 123456LL}) {
    // r = 0 gives a zero product, so the result is exactly 1.
    EXPECT_EQ(scaled_draw_plus_one(0, n), 1) << n;
    // r = kDrawMax gives a product of exactly n, so the result is n + 1.
    EXPECT_EQ(scaled_draw_plus_one(kDrawMax, n), n + 1) << n;
    // For n below 32767 the product n × 32766/32767 = n − n/32767 lies in (n−1, n); with n = 21 it
    // is about 20.99936, and adding 1 truncates to 21 = n. For larger n it could drop below n − 1.
    if (n < kDrawMax) {
      EXPECT_EQ(scaled_draw_plus_one(kDrawMax - 1, n), n) << n;
    }
  }
  // A product just below a whole number stays below it after adding 1.
  EXPECT_EQ(scaled_draw_plus_one(23405, 21), 15);
  // 1085 × 151 = 163835 = 5 × 32767, so the real answer is 6, but the product falls just under 5
  // and 5.99… truncates to 5.
  EXPECT_EQ(scaled_draw_plus_one(1085, 151), 5);
}

// With a 64-bit significand, values in [2^63, 2^64) have a unit of 1, so adding 0.5 lands exactly
// half way between neighbours.
TEST(ExtendedArithmetic, RoundsToNearestWithTiesToEven) {
  // 2^63 has an even last significand bit, so a tie next to it rounds back down to it.
  const Extended two63 = power_of_two(63);
  // Converted from a double, 0.5 is exact, so the tie is exact too.
  const Extended half = Extended::from_double(0.5);
  // 2^63 + 0.5 needs 65 bits: a tie, kept at the even 2^63.
  EXPECT_TRUE(same(ext_add(two63, half), two63));
  // 2^63 + 1 + 0.5: a tie, rounded to the even 2^63 + 2.
  const Extended odd{(std::uint64_t{1} << 63) + 1, 0, false};
  // The odd neighbour 2^63 + 1 plus 0.5 lies half way to 2^63 + 2, whose significand is even, so
  // the sum rounds up.
  EXPECT_TRUE(same(ext_add(odd, half), Extended{(std::uint64_t{1} << 63) + 2, 0, false}));
  // Just above the tie rounds up.
  EXPECT_TRUE(same(ext_add(two63, Extended::from_double(0.5 + 0x1p-40)),
                   Extended{(std::uint64_t{1} << 63) + 1, 0, false}));
  // The largest significand plus one unit carries into the next binade.
  const Extended all_ones{~std::uint64_t{0}, 0, false};
  // 2^64 − 1 plus 1 overflows the 64-bit significand, so the sum must shift right and bump the
  // exponent, giving 1 × 2^64.
  EXPECT_TRUE(same(ext_add(all_ones, Extended::from_int(1)), power_of_two(64)));
}

// Just below 1 the significand unit is 2^−64, so half a unit is 2^−65; the cases sit below, on and
// above that boundary.
TEST(ExtendedArithmetic, OneMinusSmallDoubles) {
  // The minuend 1 is exact, so each result tests only how the difference rounds.
  const Extended one = Extended::from_int(1);
  // With exponent −64 this all-ones significand is (2^64 − 1) × 2^−64, the largest value below 1.
  const std::uint64_t below_one = ~std::uint64_t{0};  // 1 - 2^-64
  struct Case {
    double p;
    Extended expected;
  };
  // An expected value of {} is a zero, which same() accepts for either sign.
  const Case cases[] = {
      {0.0, one},
      {1e-20, one},                                   // below half a unit of 1 - 2^-64
      {0x1p-65, one},                                 // exactly half way: the even neighbour is 1
      {0x1p-65 + 0x1p-100, {below_one, -64, false}},  // just past half way
      {0x1p-64, {below_one, -64, false}},
      {0x1p-100, one},
      {4.9406564584124654e-324, one},  // smallest subnormal double
      {0.5, {std::uint64_t{1} << 63, -64, false}},
      {1.0, {}},
      {0x1.fffffffffffffp-1, {std::uint64_t{1} << 63, -116, false}},  // 1 - (1 - 2^-53) = 2^-53
  };
  // Each case is converted from its double before subtracting, so the subtraction is the only
  // rounding step.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    // Any subtrahend below 2^−65, even the smallest subnormal double, must leave exactly 1.
    EXPECT_TRUE(same(ext_sub(one, Extended::from_double(c.p)), c.expected));
  }
}

// The quotient must be rounded from its exact value, so truncating the remaining bits gives a
// visible one-unit error.
TEST(ExtendedArithmetic, QuotientsAreRoundedNotTruncated) {
  struct Case {
    std::int64_t a, b;
    Extended expected;
  };
  // The 64 kept bits of k/3 are 0xAAAA...AA followed by 1010...: above half a unit, so they round up.
  // Dividend significands below the divisor's (1/3, 1/10, 11/6) and above it (13/12, 7/6) both count.
  const Case cases[] = {
      {1, 3, {0xAAAAAAAAAAAAAAABULL, -65, false}},  {2, 3, {0xAAAAAAAAAAAAAAABULL, -64, false}},
      {4, 3, {0xAAAAAAAAAAAAAAABULL, -63, false}},  {-1, 3, {0xAAAAAAAAAAAAAAABULL, -65, true}},
      {5, 3, {0xD555555555555555ULL, -63, false}},  {1, 10, {0xCCCCCCCCCCCCCCCDULL, -67, false}},
      {11, 6, {0xEAAAAAAAAAAAAAABULL, -63, false}}, {13, 12, {0x8AAAAAAAAAAAAAABULL, -63, false}},
      {7, 6, {0x9555555555555555ULL, -63, false}},  {7, 5, {0xB333333333333333ULL, -63, false}},
  };
  // Both operands come from exact integer conversions, so only the division rounds.
  for (const Case& c : cases)
    EXPECT_TRUE(same(ext_div(Extended::from_int(c.a), Extended::from_int(c.b)), c.expected))
        << c.a << "/" << c.b;
  // Exact quotients stay exact.
  EXPECT_TRUE(same(ext_div(Extended::from_int(6), Extended::from_int(3)), Extended::from_int(2)));
  // 0.75 and 0.25 are exact in float, so their quotient must be exactly 3 with no rounding
  // residue.
  EXPECT_TRUE(same(ext_div(Extended::from_float(0.75f), Extended::from_float(0.25f)), Extended::from_int(3)));
}

// The values are listed in strictly ascending order, so their index order is the expected order.
TEST(ExtendedArithmetic, ComparisonOrdersSignsZerosAndMagnitudes) {
  // The list includes −0x1p−70 below zero, 0x1p−70 above it, and 1 − 2^−64, one unit below 1.
  const Extended values[] = {Extended::from_double(-2.0),
                             Extended::from_double(-1.0),
                             Extended::from_double(-0x1p-70),
                             Extended{},
                             Extended::from_double(0x1p-70),
                             ext_sub(Extended::from_int(1), Extended::from_double(0x1p-64)),
                             Extended::from_int(1),
                             Extended::from_double(1.5),
                             Extended::from_int(3)};
  // Nine values give 81 ordered pairs, including each value compared with itself.
  const int n = static_cast<int>(std::size(values));
  // Every ordered pair is compared both ways, so the check would catch an asymmetric result.
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      // Only the sign of ext_compare is checked, not its magnitude.
      const int c = ext_compare(values[a], values[b]);
      // A negative result must appear exactly when the first value's index is lower.
      EXPECT_EQ(c < 0, a < b) << a << " " << b;
      // Zero must appear only on the diagonal, where a value meets itself.
      EXPECT_EQ(c == 0, a == b) << a << " " << b;
      // operator< must give the same order as ext_compare.
      EXPECT_EQ(values[a] < values[b], a < b);
    }
  // Every zero compares equal to every other.
  EXPECT_EQ(ext_compare(Extended::from_double(-0.0), Extended{}), 0);
}

// strtof reports overflow by returning infinity, which is how a probability too large for a float
// becomes infinite.
TEST(ExtendedArithmetic, NonFiniteThresholdsAsTheModelFormsThem) {
  // 1e39 exceeds the largest float, about 3.4e38, so this is +infinity; the assertion guards the
  // rest of the test.
  const Extended inf = Extended::from_float(std::strtof("1e39", nullptr));
  ASSERT_TRUE(inf.is_infinite());
  // Hospitalization and death probabilities both infinite: the death threshold is NaN, so no
  // draw lies below it and nobody dies.
  const Extended death = ext_div(inf, inf);
  // inf / inf has no defined value, so the result is NaN.
  EXPECT_TRUE(death.is_nan());
  // A NaN threshold gives r_limit 0, so no generator value counts as below it.
  EXPECT_EQ(DrawThreshold::below(death).r_limit, 0);
  // Infectious-period probabilities -inf, inf, 0.5: the running sums are NaN from the second on.
  const Extended q12 = ext_add(Extended::from_float(std::strtof("-1e39", nullptr)), inf);
  // The sum must be NaN here.
  EXPECT_TRUE(q12.is_nan());
  // Adding a finite term afterwards keeps it NaN.
  EXPECT_TRUE(ext_add(q12, Extended::from_float(0.5f)).is_nan());
  // The NaN running sum gives r_limit 0.
  EXPECT_EQ(DrawThreshold::below(q12).r_limit, 0);
  // An infinite probability lies above every draw.
  EXPECT_EQ(DrawThreshold::below(inf).r_limit, kDrawMax + 1);
  // −inf, like NaN, gives 0.
  EXPECT_EQ(DrawThreshold::below(Extended::infinity(true)).r_limit, 0);
  // A NaN compared with itself yields kUnordered, not 0.
  EXPECT_EQ(ext_compare(death, death), kUnordered);
  // NaN is not equal to itself.
  EXPECT_FALSE(death == death);
  // Truncating infinity gives INT64_MIN, the same out-of-range result the x86 conversion
  // instruction produces.
  EXPECT_EQ(inf.trunc(), std::numeric_limits<std::int64_t>::min());
}

// Float and double significands fit in 64 bits, so conversion only shifts them to the top; the low
// bits stay zero, as in 0xCCCCCD followed by ten zero hex digits.
TEST(ExtendedArithmetic, ConversionsAreExact) {
  // The result is the float's 24-bit significand placed at the top of the 64 bits.
  EXPECT_TRUE(same(Extended::from_float(0.1f), Extended{0xCCCCCD0000000000ULL, -67, false}));
  // The double's 53-bit significand fills the top of the 64 bits.
  EXPECT_TRUE(same(Extended::from_double(-0.1), Extended{0xCCCCCCCCCCCCD000ULL, -67, true}));
  // The subnormal 2^−149 comes out normalised, with the top bit set and the exponent lowered to
  // match.
  EXPECT_TRUE(same(Extended::from_float(0x1p-149f), power_of_two(-149)));  // smallest subnormal float
  // The magnitude 2^63 of INT64_MIN fits the unsigned significand, and the sign is stored
  // separately.
  EXPECT_TRUE(same(Extended::from_int(std::numeric_limits<std::int64_t>::min()),
                   Extended{std::uint64_t{1} << 63, 0, true}));
  // trunc rounds toward zero: −7.9 gives −7, not −8.
  EXPECT_EQ(Extended::from_double(-7.9).trunc(), -7);
  // 0.999 truncates to 0.
  EXPECT_EQ(Extended::from_double(0.999).trunc(), 0);
  // A whole number above 2^32 round-trips through trunc unchanged.
  EXPECT_EQ(Extended::from_int(123456789012LL).trunc(), 123456789012LL);
}

// ---------------------------------------------------------------------------------------------
// Bit-for-bit comparison with the hardware 80-bit format.

#if defined(__x86_64__) && LDBL_MANT_DIG == 64

Extended from_long_double(long double v) {
  // NaN and infinities map to the emulation's own kinds, since their bit fields are not compared.
  if (std::isnan(v)) return Extended::nan();
  // Infinities keep their sign.
  if (std::isinf(v)) return Extended::infinity(v < 0);
  // Both signed zeros map to the default zero, which same() treats as equal to any zero.
  if (v == 0) return Extended{};
  // frexp writes the binary exponent of |v| into e.
  int e = 0;
  // frexp gives m in [0.5, 1) with |v| = m × 2^e.
  const long double m = std::frexp(std::fabs(v), &e);  // [0.5, 1)
  // ldexp(m, 64) is an exact integer in [2^63, 2^64) because the hardware significand has 64 bits,
  // so mant × 2^(e−64) = |v| with the top bit set.
  return Extended{static_cast<std::uint64_t>(std::ldexp(m, 64)), e - 64, v < 0};
}

// 1/32767 is rounded once to the 80-bit format, the constant the emulated kDrawScale must equal.
const long double kC = 1.0L / 32767;

// One hardware multiplication, rounded once, is the reference each emulated draw value is checked
// against.
long double hw_draw(std::int32_t r) {
  // Converting r to long double is exact, so the multiplication is the only rounding step.
  return static_cast<long double>(r) * kC;
}

// The constant is compared first, so a wrong scale shows up before any of the 32768 draw values.
TEST(HardwareExtended, DrawConstantAndEveryDrawValue) {
  // The emulated scale must equal the hardware 1/32767 bit for bit.
  EXPECT_TRUE(same(kDrawScale, from_long_double(kC)));
  for (std::int32_t r = 0; r <= kDrawMax; ++r)
    ASSERT_TRUE(same(draw_value(r), from_long_double(hw_draw(r)))) << r;
}

// All sizes from 1 to 300 are tried, plus larger ones near powers of two and near 32767.
TEST(HardwareExtended, IntegerDrawsForEveryGeneratorValue) {
  // The list of range sizes is built here and each one is checked against every generator value.
  std::vector<std::int64_t> sizes;
  for (std::int64_t n = 1; n <= 300; ++n) sizes.push_back(n);
  for (std::int64_t n :
       {1000LL, 4096LL, 9999LL, 10000LL, 32767LL, 32768LL, 65535LL, 100003LL, 1000000LL, 2147483647LL})
    sizes.push_back(n);
  // Each size is tried with every generator value from 0 to kDrawMax.
  for (std::int64_t n : sizes) {
    // Every size used fits exactly in a long double.
    const long double ln = static_cast<long double>(n);
    // All 32768 generator values are tried for each size.
    for (std::int32_t r = 0; r <= kDrawMax; ++r) {
      // The hardware rounds twice, once for the draw and once for the scaling, as the emulation
      // must.
      const long double scaled = hw_draw(r) * ln;
      // The cast truncates toward zero, the integer draw both emulated paths must reproduce.
      const auto expected = static_cast<long long>(scaled);
      // scaled_draw must give the hardware truncation.
      ASSERT_EQ(scaled_draw(r, n), expected) << "r=" << r << " n=" << n;
      // scaled_draw_extended must give it too.
      ASSERT_EQ(scaled_draw_extended(r, n), expected) << "r=" << r << " n=" << n;
    }
  }
}

// The sizes include 21 and 151, where exact products fall just under a whole number.
TEST(HardwareExtended, IntegerDrawsPlusOne) {
  for (std::int64_t n :
       {1LL, 2LL, 3LL, 7LL, 21LL, 151LL, 500LL, 2999LL, 9999LL, 65535LL, 100003LL, 2147483647LL}) {
    // Each size converts exactly to long double.
    const long double ln = static_cast<long double>(n);
    // Every generator value is tried for each size.
    for (std::int32_t r = 0; r <= kDrawMax; ++r) {
      // Adding 1 is a third rounding after the draw and the scaling, so a product just below a
      // whole number can stay below it.
      const long double shifted = hw_draw(r) * ln + 1;
      // The truncated shifted value is the expected result.
      ASSERT_EQ(scaled_draw_plus_one(r, n), static_cast<long long>(shifted)) << "r=" << r << " n=" << n;
    }
  }
}

/// Floats of every kind the model uses: probabilities, rates, and arbitrary finite bit patterns.
std::vector<float> sample_floats(std::mt19937_64& gen, int count) {
  // Fixed values cover common probabilities, the smallest subnormal and smallest normal floats,
  // and 2^24 − 1, the largest float with every significand bit set at unit scale.
  std::vector<float> v = {0.0f,  1.0f,      0.1f, 0.2f,      0.3f,      0.5f,       0.05f,
                          1e-7f, 0.999999f, 3.0f, 0x1p-149f, 0x1p-126f, 16777215.0f};
  // Uniform values in [0, 1) stand for probabilities.
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Uniform 32-bit patterns give floats of any sign and scale.
  std::uniform_int_distribution<std::uint32_t> bits;
  // Each pass adds two values, so with the 13 fixed values and an even count the list ends one
  // over count.
  while (static_cast<int>(v.size()) < count) {
    // One uniform value in [0, 1) is added per pass.
    v.push_back(unit(gen));
    std::uint32_t b = bits(gen);
    // An all-ones exponent field means infinity or NaN; clearing bit 30, the top exponent bit,
    // turns it into a large finite value.
    if (((b >> 23) & 0xFF) == 0xFF) b &= ~(std::uint32_t{1} << 30);  // keep it finite
    // The pattern is reinterpreted as a float without changing its bits.
    v.push_back(std::bit_cast<float>(b));
  }
  // The list may hold one more value than count.
  return v;
}

// The fixed seed makes every run try the same operands.
TEST(HardwareExtended, SumsOfFloats) {
  // The seed fixes the sample so a failure repeats.
  std::mt19937_64 gen(20240611);
  // 601 floats are paired; stepping j by 3 keeps the pair count near 120000.
  const std::vector<float> f = sample_floats(gen, 600);
  // Each first operand is paired with every third second operand.
  for (std::size_t i = 0; i < f.size(); ++i)
    for (std::size_t j = 0; j < f.size(); j += 3) {
      // Two floats can differ hugely in scale, so their sum in long double is rounded, not
      // necessarily exact.
      const long double sum = static_cast<long double>(f[i]) + f[j];
      // s is kept for the three-term sum below.
      const Extended s = ext_add(Extended::from_float(f[i]), Extended::from_float(f[j]));
      // The emulated sum must match the hardware sum bit for bit.
      ASSERT_TRUE(same(s, from_long_double(sum))) << f[i] << " + " << f[j];
      // The difference is checked too, since the same magnitudes can cancel differently.
      const long double difference = static_cast<long double>(f[i]) - f[j];
      ASSERT_TRUE(
          same(ext_sub(Extended::from_float(f[i]), Extended::from_float(f[j])), from_long_double(difference)))
          << f[i] << " - " << f[j];
      // Three-term sums, each step rounded, as the period thresholds form them.
      const float g = f[(i * 7 + j) % f.size()];
      // Adding to the already rounded sum reproduces the two roundings the hardware makes.
      ASSERT_TRUE(same(ext_add(s, Extended::from_float(g)), from_long_double(sum + g)))
          << f[i] << " + " << f[j] << " + " << g;
    }
}

// Two 24-bit float significands multiply to at most 48 bits, so float products are exact; the
// double products below need 106 bits and must round.
TEST(HardwareExtended, ProductsOfFloatsAndDoubles) {
  // A different seed gives a different sample of floats.
  std::mt19937_64 gen(77);
  // 401 floats give about 160000 exact products.
  const std::vector<float> f = sample_floats(gen, 400);
  // Every ordered pair of sampled floats is multiplied.
  for (float a : f)
    for (float b : f) {
      // This product is exact in the 80-bit format.
      const long double product = static_cast<long double>(a) * b;
      ASSERT_TRUE(same(ext_mul(Extended::from_float(a), Extended::from_float(b)), from_long_double(product)))
          << a << " * " << b;
    }
  // Uniform doubles in [0, 1) serve as factors.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // 200000 random pairs exercise the rounding of products too long for 64 bits.
  for (int k = 0; k < 200000; ++k) {
    // Scaling by 1e6 gives factors of rate size.
    const double a = unit(gen) * 1e6;
    // The second factor stays a probability in [0, 1).
    const double b = unit(gen);
    // Each double converts exactly, so the multiplication is the only rounding step.
    const long double product = static_cast<long double>(a) * b;
    ASSERT_TRUE(same(ext_mul(Extended::from_double(a), Extended::from_double(b)), from_long_double(product)))
        << a << " * " << b;
  }
}

// Quotients are collected first and failures are counted, so one broken case does not hide the
// rest.
TEST(HardwareExtended, QuotientsOfFloats) {
  std::mt19937_64 gen(4242);
  const std::vector<float> f = sample_floats(gen, 400);
  // Integer rates divided by 3, as the visit thresholds form them, then quotients of float
  // probabilities, as the death threshold forms them.
  std::vector<std::pair<Extended, Extended>> operands;
  // expected[k] holds the hardware quotient for operands[k].
  std::vector<long double> expected;
  // k / 3 for k from −50 to 1000 covers negative, zero and repeating-fraction quotients.
  for (std::int64_t k = -50; k <= 1000; ++k) {
    operands.push_back({Extended::from_int(k), Extended::from_int(3)});
    // Dividing in long double gives the single-rounding reference.
    expected.push_back(static_cast<long double>(k) / 3);
  }
  // Every ordered pair of sampled floats forms a quotient.
  for (float a : f)
    for (float b : f) {
      // Division by zero is left to the non-finite test.
      if (b == 0.0f) continue;
      // Each pair keeps its operands in emulated form.
      operands.push_back({Extended::from_float(a), Extended::from_float(b)});
      // The reference is the same quotient rounded once by the hardware.
      expected.push_back(static_cast<long double>(a) / b);
    }
  // Only the first five mismatches are reported in full, which keeps the output short.
  int failures = 0;
  // Every quotient is checked even after a failure.
  for (std::size_t k = 0; k < operands.size(); ++k) {
    const ::testing::AssertionResult r =
        same(ext_div(operands[k].first, operands[k].second), from_long_double(expected[k]));
    // The result is checked before the count is raised, so at most five messages print.
    if (!r && ++failures <= 5)
      ADD_FAILURE() << show(operands[k].first) << " / " << show(operands[k].second) << ": " << r.message();
  }
  // The final check reports how many quotients differed out of the total.
  EXPECT_EQ(failures, 0) << "of " << operands.size() << " quotients differ from the hardware result";
}

// Each check is made both as a subtraction and as the addition of a negated value.
TEST(HardwareExtended, OneMinusDoubles) {
  std::mt19937_64 gen(99);
  // The fixed values include the smallest subnormal and smallest normal doubles, the half-unit
  // boundary 2^−65, and values one unit below 1.
  std::vector<double> p = {0.0,
                           1.0,
                           1e-20,
                           1e-300,
                           4.9406564584124654e-324,
                           2.2250738585072014e-308,
                           0x1p-64,
                           0x1p-65,
                           0x1p-65 + 0x1p-100,
                           1 - 0x1p-53,
                           std::nextafter(1.0, 0.0),
                           1 - 1e-17,
                           0.999999999999,
                           0.5,
                           0.1,
                           1e-10};
  // Uniform doubles in [0, 1) supply the random probabilities.
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Exponents from −1074 to 0 reach down to the subnormal range.
  std::uniform_int_distribution<int> exponent(-1074, 0);
  // Each pass adds three values, one from each family.
  for (int k = 0; k < 100000; ++k) {
    // A uniform value is added.
    p.push_back(unit(gen));
    // A tiny value scaled by the random exponent is added.
    p.push_back(std::ldexp(unit(gen), exponent(gen)));  // tiny values of every scale
    // 1 minus a random fraction of 2^−1 to 2^−60 lands close to 1, where the difference cancels
    // heavily.
    p.push_back(1.0 - std::ldexp(unit(gen), -1 - static_cast<int>(gen() % 60)));  // close to 1
  }
  // The minuend 1 is exact.
  const Extended one = Extended::from_int(1);
  // Every collected value is checked both ways.
  for (double v : p) {
    // The hardware difference, rounded once, is the reference.
    const long double expected = 1.0L - v;
    // Subtraction must match the hardware bit for bit.
    ASSERT_TRUE(same(ext_sub(one, Extended::from_double(v)), from_long_double(expected)))
        << std::hexfloat << v;
    // Adding the negated value must give the same bits, so both paths share the rounding.
    ASSERT_TRUE(same(ext_add(one, Extended::from_double(-v)), from_long_double(expected)))
        << std::hexfloat << v;
  }
}

// Every pair of special floats goes through all four operations and all five comparisons.
TEST(HardwareExtended, NonFiniteOperandsPropagateAsInTheHardware) {
  // Infinity is taken from the float limits.
  const float inf = std::numeric_limits<float>::infinity();
  // A quiet NaN is taken from the float limits.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The list covers both infinities, NaN, both signed zeros, a value near the float maximum, and a
  // negative subnormal.
  const std::vector<float> f = {inf, -inf, nan, 0.0f, -0.0f, 1.0f, -2.5f, 0.1f, 3e38f, -1e-40f};
  // Every ordered pair of the special values is tried.
  for (float a : f)
    for (float b : f) {
      // Both operands are converted once and reused.
      const Extended ea = Extended::from_float(a), eb = Extended::from_float(b);
      // Float to long double widening is exact, so the hardware operands equal the emulated ones.
      const long double la = a, lb = b;
      // The sum must match the hardware, including its infinities and NaNs.
      ASSERT_TRUE(same(ext_add(ea, eb), from_long_double(la + lb))) << a << " + " << b;
      // The difference must match as well.
      ASSERT_TRUE(same(ext_sub(ea, eb), from_long_double(la - lb))) << a << " - " << b;
      // The product must match, including zero times infinity.
      ASSERT_TRUE(same(ext_mul(ea, eb), from_long_double(la * lb))) << a << " * " << b;
      // The quotient must match, including division by zero.
      ASSERT_TRUE(same(ext_div(ea, eb), from_long_double(la / lb))) << a << " / " << b;
      // Each comparison involving NaN is false on the hardware, and the emulated operator must
      // agree.
      EXPECT_EQ(ea < eb, la < lb) << a << " < " << b;
      // Greater-than must agree with the hardware.
      EXPECT_EQ(ea > eb, la > lb) << a << " > " << b;
      // Less-or-equal must agree with the hardware.
      EXPECT_EQ(ea <= eb, la <= lb) << a << " <= " << b;
      // Greater-or-equal must agree with the hardware.
      EXPECT_EQ(ea >= eb, la >= lb) << a << " >= " << b;
      // Equality must agree, including −0 equal to 0 and NaN unequal to itself.
      EXPECT_EQ(ea == eb, la == lb) << a << " == " << b;
    }
  // Both endpoints and the midpoint are compared against every special float.
  for (std::int32_t r : {0, 1, 16384, kDrawMax}) {
    // u is the hardware draw for r.
    const long double u = hw_draw(r);
    // The emulated draw must order against each float as the hardware draw does.
    for (float p : f) EXPECT_EQ(draw_value(r) < Extended::from_float(p), u < p) << r << " < " << p;
  }
}

// Every pair of values is compared, and only the sign of ext_compare is checked.
TEST(HardwareExtended, ComparisonsOfDrawsWithThresholds) {
  // A fixed seed keeps the sample the same on every run.
  std::mt19937_64 gen(5);
  // Floats, sampled draws and 1 − p values are mixed in one list, so each kind is compared with
  // every other.
  const std::vector<float> f = sample_floats(gen, 300);
  // Each entry pairs an emulated value with its hardware counterpart.
  std::vector<std::pair<Extended, long double>> values;
  // Float widening is exact on both sides.
  for (float v : f) values.push_back({Extended::from_float(v), v});
  // Stepping r by 97 samples the draw range.
  for (std::int32_t r = 0; r <= kDrawMax; r += 97) values.push_back({draw_value(r), hw_draw(r)});
  // Thresholds that land exactly on a draw value, and 1 - P with P near a draw.
  for (std::int32_t r : {1, 100, 16383, 32766}) {
    // A threshold equal to a draw value tests that equality compares as 0.
    values.push_back({draw_value(r), hw_draw(r)});
    // p is 1 minus a draw, rounded to double, so 1 − p lands on or very near the draw.
    const double p = static_cast<double>(1.0L - hw_draw(r));
    // The hardware 1 − p is the reference for the emulated difference.
    values.push_back({ext_sub(Extended::from_int(1), Extended::from_double(p)), 1.0L - p});
  }
  // All values here are finite, so no comparison is unordered.
  for (const auto& [a, la] : values)
    for (const auto& [b, lb] : values) {
      // expected is −1, 0 or 1, from the hardware order.
      const int expected = la < lb ? -1 : (la > lb ? 1 : 0);
      // c is the emulated comparison.
      const int c = ext_compare(a, b);
      // The sign is taken from c, since ext_compare need not return exactly −1 or 1.
      ASSERT_EQ((c > 0) - (c < 0), expected) << static_cast<double>(la) << " vs " << static_cast<double>(lb);
    }
}

#endif

}  // namespace
}  // namespace orvane
