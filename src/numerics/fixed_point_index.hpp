#pragma once
// The fixed-point index: the list position of a draw over n members in one multiply. Why it is
// exact, and where it needs its test for a whole quotient, is set out in src/engine/README.md.

#include <cstdint>

#include "numerics/random_source.hpp"

namespace orvane {

/// trunc(draw_value(r) x n) for many draws over one n in [0, 2^31): r x n / kDrawMax in 32.32 fixed
/// point, one multiply a draw, exact except near a whole quotient, which takes the extended product.
class FixedPointScale {
 public:
  FixedPointScale() = default;
  explicit FixedPointScale(std::int64_t n)
      : n_(n), step_((static_cast<std::uint64_t>(n) << 32) / static_cast<std::uint64_t>(kDrawMax)) {}

  /// The list index of a draw over n members, with a draw of exactly 1 taking the last member.
  /// Only the extended path can give n (r = kDrawMax), so the fast path has no test for it.
  std::int64_t index(std::int32_t r) const {
    if (near_whole(r)) [[unlikely]] {
      const std::int64_t scaled = scaled_draw_extended(r, n_);
      return scaled - (scaled == n_);
    }
    return untested_index(r);
  }

  /// The untested index: index(r) without the test for a whole quotient; the same as index(r) for
  /// every generator value wherever index_needs_no_test() holds.
  std::int64_t untested_index(std::int32_t r) const {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(r) * step_) >> 32);
  }

  /// Whether n shares no factor with kDrawMax = 7 x 31 x 151, so that the untested index is exact
  /// (the draw table's scale qualifies too).
  bool index_needs_no_test() const {
    const auto n = static_cast<std::uint32_t>(n_);  // n < 2^31; unsigned remainders test cheaply
    return n % 7 != 0 && n % 31 != 0 && n % 151 != 0;
  }

  /// Whether index(r) may differ from untested_index(r): the fixed-point fraction lies within 2^16
  /// of a whole number.
  bool near_whole(std::int32_t r) const {
    const std::uint64_t fixed = static_cast<std::uint64_t>(r) * step_;
    return static_cast<std::uint32_t>(static_cast<std::uint32_t>(fixed) + 0x10000u) <= 0x10000u;
  }

  /// Whether untested_index(r) == index(r) for every generator value, tried value by value.
  bool untested_index_agrees() const;

  /// The scale of a draw table, with an entry for every generator value: index(r) is r itself.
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

}  // namespace orvane
