// The generator's sequence, the draws taken from it, and event thresholds precomputed as counts.

#include "numerics/random_source.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "numerics/extended.hpp"

namespace orvane {
namespace {

std::vector<std::int32_t> first_results(std::uint32_t seed, int count) {
  RandomSource rng;
  rng.seed(seed);
  std::vector<std::int32_t> out;
  for (int k = 0; k < count; ++k) out.push_back(rng.next());
  return out;
}

TEST(RandomSource, KnownSequences) {
  EXPECT_EQ(first_results(1, 5), (std::vector<std::int32_t>{130, 10982, 1090, 11656, 7117}));
  EXPECT_EQ(first_results(12345, 3), (std::vector<std::int32_t>{24996, 10921, 23577}));
}

TEST(RandomSource, StartsAtOneAndSeedingDiscardsOneResult) {
  RandomSource unseeded;
  EXPECT_EQ(unseeded.next(), 346);  // the result that seed(1) throws away
  EXPECT_EQ(unseeded.next(), 130);
  // A seed is the 32-bit pattern of the parameter: -1 and 4294967295 are the same stream.
  EXPECT_EQ(first_results(static_cast<std::uint32_t>(-1), 4), first_results(4294967295u, 4));
  // Seeding sets the state to the seed and steps once, so seed 0 lands on state 1, the state an
  // unseeded source starts from.
  RandomSource rng;
  rng.seed(0);
  EXPECT_EQ(rng.state(), 1u);  // 0 x 22695477 + 1
}

// The state is compared before next() moves on, so steps = 0 checks that lcg_advance leaves the
// seeded state untouched.
TEST(RandomSource, AdvanceMatchesSteppingAndCoversTheWholePeriod) {
  RandomSource rng;
  rng.seed(2024);
  const std::uint32_t start = rng.state();
  for (std::uint64_t steps = 0; steps <= 5000; ++steps) {
    ASSERT_EQ(lcg_advance(start, steps), rng.state()) << steps;
    rng.next();
  }
  // Jumps compose, and the full period of 2^32 steps returns to the start.
  EXPECT_EQ(lcg_advance(lcg_advance(start, 123456789), 987654321), lcg_advance(start, 1111111110));
  // The period divides 2^32. Returning after 2^32 steps but not after 2^31 shows it is exactly
  // 2^32, because any shorter power of two would divide 2^31.
  EXPECT_EQ(lcg_advance(start, std::uint64_t{1} << 32), start);
  EXPECT_NE(lcg_advance(start, std::uint64_t{1} << 31), start);
}

TEST(RandomSource, SkipMovesStateAndCountLikeStepping) {
  // Short jumps come from a table, long ones from lcg_advance: both must equal as many next() calls.
  for (const std::uint64_t steps :
       {0ULL, 1ULL, 2ULL, 13ULL, 62ULL, 63ULL, 64ULL, 65ULL, 1000ULL, 123457ULL}) {
    // Besides the state, draws() must count skipped steps as results taken, and the first result
    // after the jump must match.
    RandomSource jumped, stepped;
    jumped.seed(4242);
    stepped.seed(4242);
    jumped.skip(steps);
    for (std::uint64_t k = 0; k < steps; ++k) stepped.next();
    EXPECT_EQ(jumped.state(), stepped.state()) << steps;
    EXPECT_EQ(jumped.draws(), stepped.draws()) << steps;
    EXPECT_EQ(jumped.next(), stepped.next()) << steps;
  }
}

// The bare lcg_step and lcg_output pair mirrors next(): each step advances the state first, then
// the output is read from the new state. resume then hands the final state and the step count back
// to the source.
TEST(RandomSource, ResumeAfterBareStepsMatchesStepping) {
  for (const std::uint64_t steps : {0ULL, 1ULL, 7ULL, 1001ULL}) {
    RandomSource bare, stepped;
    bare.seed(99);
    stepped.seed(99);
    std::uint32_t state = bare.state();
    for (std::uint64_t k = 0; k < steps; ++k) {
      state = lcg_step(state);
      ASSERT_EQ(lcg_output(state), stepped.next()) << k;
    }
    bare.resume(state, steps);
    EXPECT_EQ(bare.state(), stepped.state()) << steps;
    EXPECT_EQ(bare.draws(), stepped.draws()) << steps;
    EXPECT_EQ(bare.next(), stepped.next()) << steps;
  }
}

// Two million results from one seed must stay within 0..kDrawMax and reach both ends, so no part
// of the 15-bit range is cut off.
TEST(RandomSource, ResultsStayWithinFifteenBits) {
  RandomSource rng;
  rng.seed(987654321);
  bool saw_zero = false, saw_max = false;
  for (int k = 0; k < 2000000; ++k) {
    const std::int32_t r = rng.next();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, kDrawMax);
    saw_zero = saw_zero || r == 0;
    saw_max = saw_max || r == kDrawMax;
  }
  EXPECT_TRUE(saw_zero);
  EXPECT_TRUE(saw_max);
}

// Source b only calls next() and rebuilds each kind of draw from that result. Equal states after
// every round show that uniform_draw, event and integer_draw each take exactly one result.
TEST(RandomSource, EachDrawTakesExactlyOneResult) {
  RandomSource a, b;
  a.seed(31337);
  b.seed(31337);
  const DrawThreshold half = DrawThreshold::below(0.5f);
  for (int k = 0; k < 1000; ++k) {
    switch (k % 3) {
      case 0: {
        const Extended u = a.uniform_draw();
        EXPECT_TRUE(u == draw_value(b.next()));
        break;
      }
      case 1:
        EXPECT_EQ(a.event(half), b.next() < half.r_limit);
        break;
      default:
        EXPECT_EQ(a.integer_draw(21), scaled_draw(b.next(), 21));
        break;
    }
    ASSERT_EQ(a.state(), b.state()) << k;
  }
}

/// The number of generator values whose draw lies strictly below p, counted one by one.
std::int32_t count_below(const Extended& p) {
  // Brute force over all 32768 generator values; this is the reference that DrawThreshold::below
  // must match.
  std::int32_t n = 0;
  for (std::int32_t r = 0; r <= kDrawMax; ++r)
    if (ext_compare(draw_value(r), p) < 0) ++n;
  return n;
}

TEST(DrawThreshold, CountsTheDrawsBelowTheProbability) {
  struct Case {
    const char* name;
    Extended p;
    std::int32_t expected;  // -1: just compare with the count
  };
  const Extended one = Extended::from_int(1);
  // For example, p = 1 counts every value but 32767, whose draw is exactly 1. A p just above
  // draw_value(100) takes values 0 through 100, which is 101 in all.
  const Case cases[] = {
      {"p = 0 never fires", Extended{}, 0},
      {"negative p never fires", Extended::from_float(-0.25f), 0},
      {"p = 1 fires except on a draw of exactly 1", one, kDrawMax},
      {"p above 1 always fires", Extended::from_float(1.5f), kDrawMax + 1},
      {"p on a draw value excludes that draw", draw_value(100), 100},
      {"just above a draw value includes it", ext_add(draw_value(100), Extended::from_double(0x1p-70)), 101},
      {"smallest draw above 0", draw_value(1), 1},
      {"0.5", Extended::from_float(0.5f), -1},
      {"0.2", Extended::from_float(0.2f), -1},
      {"0.1", Extended::from_float(0.1f), -1},
      {"1e-6", Extended::from_float(1e-6f), -1},
      {"0.999999", Extended::from_float(0.999999f), -1},
      {"1 - 1e-20 (double)", ext_sub(one, Extended::from_double(1e-20)), kDrawMax},
      {"1 - 0.3 (double)", ext_sub(one, Extended::from_double(0.3)), -1},
      {"1/3", ext_div(one, Extended::from_int(3)), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawThreshold t = DrawThreshold::below(c.p);
    EXPECT_EQ(t.r_limit, count_below(c.p));
    if (c.expected >= 0) {
      EXPECT_EQ(t.r_limit, c.expected);
    }
  }
  // The float overloads give the same limits at the ends: no value lies below 0, and all but the
  // draw of exactly 1 lie below 1.
  EXPECT_EQ(DrawThreshold::below(0.0f).r_limit, 0);
  EXPECT_EQ(DrawThreshold::below(1.0f).r_limit, kDrawMax);
}

// The two sources are seeded alike. b supplies the draw that is compared with p directly, while a
// answers through the precomputed limit, so each result must agree.
TEST(DrawThreshold, EventFiresExactlyWhenTheDrawIsBelow) {
  const float probabilities[] = {0.0f, 0.05f, 0.5f, 0.95f, 1.0f};
  for (float p : probabilities) {
    const DrawThreshold t = DrawThreshold::below(p);
    RandomSource a, b;
    a.seed(2024);
    b.seed(2024);
    for (int k = 0; k < 5000; ++k) {
      const bool expected = ext_compare(b.uniform_draw(), Extended::from_float(p)) < 0;
      ASSERT_EQ(a.event(t), expected) << "p=" << p << " draw " << k;
    }
  }
}

}  // namespace
}  // namespace orvane
