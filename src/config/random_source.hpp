#pragma once
// The one pseudo-random stream of a model: a 32-bit linear congruential generator whose 15-bit
// outputs become draws in [0, 1] through the extended arithmetic of extended.hpp.

#include <array>
#include <cstdint>

#include "config/extended.hpp"

namespace orvane {

/// Largest value of RandomSource::next().
inline constexpr std::int32_t kDrawMax = 32767;

/// The draw constant C: 1/32767 rounded to a 64-bit significand (slightly below 1/32767).
inline constexpr Extended kDrawScale{0x8001000200040008ULL, -78, false};

/// The draw u = r x C for a generator value r, rounded to a 64-bit significand.
Extended draw_value(std::int32_t r);

/// trunc(draw_value(r) x n) computed entirely in the extended arithmetic.
std::int64_t scaled_draw_extended(std::int32_t r, std::int64_t n);

/// trunc(draw_value(r) x n), both products rounded to 64-bit significands; 0 to n.
inline std::int64_t scaled_draw(std::int32_t r, std::int64_t n) {
  // Away from whole numbers the rounding errors (below 2^-30 for n up to 2^32) cannot cross an
  // integer, so the exact quotient decides; only r x n divisible by 32767 needs the extended path.
  if (n >= 0 && n <= (std::int64_t{1} << 32)) {
    const std::int64_t product = static_cast<std::int64_t>(r) * n;
    const std::int64_t quotient = product / 32767;
    if (product - quotient * 32767 != 0) return quotient;
  }
  return scaled_draw_extended(r, n);
}

/// trunc(draw_value(r) x n) for many draws over one n in [0, 2^31): r x n / 32767 in 32.32 fixed
/// point, one multiply a draw. The step n x 2^32 / 32767 is rounded down, which puts the product at
/// most 2^15 units below r x n / 32767; a quotient that is not whole has a fraction of at least
/// 2^32 / 32767 units, so the truncation is exact unless the quotient is whole. Whole quotients
/// (r x n a multiple of 32767, r = 32767 among them) leave a fraction of 0 or within 2^15 below
/// 2^32 and take the extended product, which sometimes lands one below the whole number.
class FixedPointScale {
 public:
  FixedPointScale() = default;
  explicit FixedPointScale(std::int64_t n)
      : n_(n), step_((static_cast<std::uint64_t>(n) << 32) / static_cast<std::uint64_t>(kDrawMax)) {}

  std::int64_t operator()(std::int32_t r) const {
    if (near_whole(r)) [[unlikely]]
      return scaled_draw_extended(r, n_);
    return untested_index(r);
  }

  /// The list index of a draw over n members: the same, with a draw of exactly 1 taking the last
  /// member. Only the extended path can give n (r = 32767), so the fast path has no test for it.
  std::int64_t index(std::int32_t r) const {
    if (near_whole(r)) [[unlikely]] {
      const std::int64_t scaled = scaled_draw_extended(r, n_);
      return scaled - (scaled == n_);
    }
    return untested_index(r);
  }

  /// index(r) without the test for a whole quotient: the same as index(r) for every generator value
  /// wherever index_needs_no_test() holds.
  std::int64_t untested_index(std::int32_t r) const {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(r) * step_) >> 32);
  }

  /// Whether n shares no factor with 32767 = 7 x 31 x 151. Then r x n / 32767 is whole only for
  /// r = 0, where both ways give 0, and r = 32767, where the step rounded down leaves the product
  /// just below n x 2^32, so the fixed-point value is n - 1 as index gives. The draw table's scale
  /// (n = 32768) qualifies too: its fraction never reaches 2^32.
  bool index_needs_no_test() const {
    const auto n = static_cast<std::uint32_t>(n_);  // n < 2^31; unsigned remainders test cheaply
    return n % 7 != 0 && n % 31 != 0 && n % 151 != 0;
  }

  /// Whether index(r) may differ from untested_index(r): the fixed-point fraction lies within 2^16
  /// of a whole number. Fractions 0 and above 2^32 - 2^16 wrap to at most 2^16; every other
  /// fraction exceeds 98,000.
  bool near_whole(std::int32_t r) const {
    const std::uint64_t fixed = static_cast<std::uint64_t>(r) * step_;
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(fixed) + 0x10000u) <= 0x10000u;
  }

  /// Whether untested_index(r) == index(r) for every generator value, tried value by value.
  bool untested_index_agrees() const;

  std::int64_t n() const { return n_; }

  /// The scale of a table with an entry for every generator value: index(r) is r itself. The step
  /// 2^32 + 2^17 leaves the fraction r x 2^17, clear of 0 and 2^32 for r >= 1; r = 0 takes the
  /// extended path, which gives 0.
  static FixedPointScale draw_table() {
    FixedPointScale scale;
    scale.n_ = std::int64_t{kDrawMax} + 1;
    scale.step_ = (std::uint64_t{1} << 32) + (std::uint64_t{1} << 17);
    return scale;
  }

 private:
  std::int64_t n_ = 0;
  std::uint64_t step_ = 0;
};

/// trunc(draw_value(r) x n + 1), each operation rounded to a 64-bit significand; 1 to n + 1.
std::int64_t scaled_draw_plus_one(std::int32_t r, std::int64_t n);

/// Whether draw_value(r) < 1 - p, with 1 - p rounded to a 64-bit significand, computed exactly.
bool draw_below_one_minus_extended(std::int32_t r, double p);

/// The same, decided in double precision where the two sides lie far apart: the double values of
/// the draw and of 1 - p are each within 2^-51 of the extended ones, so a gap above 2^-50 cannot be
/// reversed; closer calls take the exact path.
inline bool draw_below_one_minus(std::int32_t r, double p) {
  const double u = r * (1.0 / 32767.0);
  const double t = 1.0 - p;
  constexpr double kGuard = 0x1p-50;
  if (u + kGuard < t) return true;
  if (u > t + kGuard) return false;
  return draw_below_one_minus_extended(r, p);
}

/// An event threshold p, precomputed as the number of generator values whose draw lies below p:
/// "u < p" holds exactly when r < r_limit, because the draw grows with r.
struct DrawThreshold {
  std::int32_t r_limit = 0;

  static DrawThreshold below(const Extended& p);
  static DrawThreshold below(float p) { return below(Extended::from_float(p)); }
};

/// The generator's step x -> x * kLcgMultiplier + kLcgIncrement (mod 2^32).
inline constexpr std::uint32_t kLcgMultiplier = 22695477u;
inline constexpr std::uint32_t kLcgIncrement = 1u;

/// One generator step of a bare state, and the result it gives: loops that keep only the state in
/// a register step it with these and hand it back with RandomSource::resume.
constexpr std::uint32_t lcg_step(std::uint32_t state) {
  return state * kLcgMultiplier + kLcgIncrement;
}
constexpr std::int32_t lcg_output(std::uint32_t state) {
  return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

/// The state `steps` generator steps after `state`, in O(log steps): the affine step composed with
/// itself by repeated squaring. lcg_advance(s, 0) == s; the period is 2^32.
constexpr std::uint32_t lcg_advance(std::uint32_t state, std::uint64_t steps) {
  std::uint32_t mul = 1u, add = 0u;                                   // the accumulated map x -> mul*x + add
  std::uint32_t step_mul = kLcgMultiplier, step_add = kLcgIncrement;  // the step map, squared each bit
  for (; steps != 0; steps >>= 1) {
    if (steps & 1u) {
      mul *= step_mul;
      add = add * step_mul + step_add;
    }
    step_add = step_add * step_mul + step_add;
    step_mul *= step_mul;
  }
  return state * mul + add;
}

/// The affine maps of 0 to kLcgJumpTableSize - 1 generator steps, for short jumps in one multiply-add.
inline constexpr int kLcgJumpTableSize = 64;
struct LcgJump {
  std::uint32_t mul = 1u;
  std::uint32_t add = 0u;
};
inline constexpr std::array<LcgJump, kLcgJumpTableSize> kLcgJumps = [] {
  std::array<LcgJump, kLcgJumpTableSize> jumps{};
  for (int k = 1; k < kLcgJumpTableSize; ++k)
    jumps[k] = {jumps[k - 1].mul * kLcgMultiplier, jumps[k - 1].add * kLcgMultiplier + kLcgIncrement};
  return jumps;
}();

class RandomSource {
 public:
  /// Sets the state to `value` and discards one result.
  void seed(std::uint32_t value) {
    state_ = value;
    next();
  }

  /// Advances the generator and returns bits 16 to 30 of the new state: 0 to 32767.
  std::int32_t next() {
    ++draws_;
    state_ = lcg_step(state_);
    return lcg_output(state_);
  }

  /// Takes `steps` results unseen: the state and the count move exactly as that many next() calls.
  void skip(std::uint64_t steps) {
    draws_ += steps;
    if (steps < kLcgJumpTableSize) [[likely]] {
      const LcgJump& jump = kLcgJumps[steps];
      state_ = state_ * jump.mul + jump.add;
    } else {
      state_ = lcg_advance(state_, steps);
    }
  }

  /// Continues from `state`, which `steps` lcg_step calls made from state(): the state and the
  /// count end as after that many next() calls.
  void resume(std::uint32_t state, std::uint64_t steps) {
    state_ = state;
    draws_ += steps;
  }

  Extended uniform_draw() { return draw_value(next()); }

  /// One draw: true when u < the threshold.
  bool event(DrawThreshold t) { return next() < t.r_limit; }

  /// trunc(u x n): 0 to n, n only for u = 1.
  std::int64_t integer_draw(std::int64_t n) { return scaled_draw(next(), n); }

  std::uint32_t state() const { return state_; }
  /// Results taken since construction (seeding included).
  std::uint64_t draws() const { return draws_; }

 private:
  std::uint32_t state_ = 1;
  std::uint64_t draws_ = 0;
};

}  // namespace orvane
