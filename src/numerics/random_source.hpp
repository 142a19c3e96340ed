#pragma once
// The one pseudo-random stream of a model: a 32-bit linear congruential generator whose 15-bit
// outputs become draws in [0, 1] through the extended arithmetic of extended.hpp.

#include <array>
#include <cstdint>

#include "numerics/extended.hpp"

namespace orvane {

/// Largest value of RandomSource::next(): the generator's outputs are 15 bits wide, and a draw is
/// the output divided by this value.
inline constexpr std::int32_t kDrawMax = (1 << 15) - 1;

/// The draw constant C: 1/kDrawMax rounded to a 64-bit significand (slightly below 1/kDrawMax).
inline constexpr Extended kDrawScale{0x8001000200040008ULL, -78, false};

/// The draw u = r x C for a generator value r, rounded to a 64-bit significand.
Extended draw_value(std::int32_t r);

/// trunc(draw_value(r) x n) computed entirely in the extended arithmetic.
std::int64_t scaled_draw_extended(std::int32_t r, std::int64_t n);

/// trunc(draw_value(r) x n), both products rounded to 64-bit significands; 0 to n.
inline std::int64_t scaled_draw(std::int32_t r, std::int64_t n) {
  // Away from whole numbers the rounding errors (below 2^-30 for n up to 2^32) cannot cross an
  // integer, so the exact quotient decides; only a whole quotient needs the extended path.
  if (n >= 0 && n <= (std::int64_t{1} << 32)) {
    const std::int64_t product = static_cast<std::int64_t>(r) * n;
    const std::int64_t quotient = product / kDrawMax;
    if (product - quotient * kDrawMax != 0) return quotient;
  }
  return scaled_draw_extended(r, n);
}

/// trunc(draw_value(r) x n + 1), each operation rounded to a 64-bit significand; 1 to n + 1.
std::int64_t scaled_draw_plus_one(std::int32_t r, std::int64_t n);

/// Whether draw_value(r) < 1 - p, with 1 - p rounded to a 64-bit significand, computed exactly.
bool draw_below_one_minus_extended(std::int32_t r, double p);

/// The same, decided in double precision where the two sides lie far apart (the guard is derived
/// in src/engine/README.md); closer calls take the exact path.
inline bool draw_below_one_minus(std::int32_t r, double p) {
  const double u = r * (1.0 / kDrawMax);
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
  return static_cast<std::int32_t>((state >> 16) & static_cast<std::uint32_t>(kDrawMax));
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

  /// Advances the generator and returns bits 16 to 30 of the new state: 0 to kDrawMax.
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
