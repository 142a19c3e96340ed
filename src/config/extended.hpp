#pragma once
// Arithmetic in the 80-bit extended format (64-bit significand, round to nearest, ties to even),
// done with integers so that every platform produces the same bits.

#include <cstdint>

namespace orvane {

/// A finite value sign * mant * 2^exp; mant has its top bit set, or is 0 for zero.
struct Extended {
  std::uint64_t mant = 0;
  std::int32_t exp = 0;
  bool negative = false;

  static Extended from_int(std::int64_t v);
  static Extended from_float(float v);
  static Extended from_double(double v);

  bool is_zero() const { return mant == 0; }
  /// Integer part, toward zero (the value must fit in 64 bits).
  std::int64_t trunc() const;
};

Extended ext_mul(const Extended& a, const Extended& b);
Extended ext_div(const Extended& a, const Extended& b);
Extended ext_add(const Extended& a, const Extended& b);
Extended ext_sub(const Extended& a, const Extended& b);
/// Exact comparison: negative, zero or positive as a <, =, > b.
int ext_compare(const Extended& a, const Extended& b);

inline bool operator<(const Extended& a, const Extended& b) { return ext_compare(a, b) < 0; }
inline bool operator==(const Extended& a, const Extended& b) { return ext_compare(a, b) == 0; }

}  // namespace orvane
