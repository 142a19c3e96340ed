#pragma once
// Arithmetic in the 80-bit extended format (64-bit significand, round to nearest, ties to even),
// done with integers so that every platform produces the same bits.

#include <cstdint>

namespace orvane {

/// A finite value sign * mant * 2^exp (mant has its top bit set, or is 0 for zero), an infinity of
/// either sign, or NaN. Non-finite values behave as on the x86-64 long double: they propagate, an
/// undefined operation (inf - inf, 0 * inf, inf / inf, 0 / 0) gives NaN, and every comparison with
/// NaN is false.
struct Extended {
  enum class Kind : std::uint8_t { kFinite, kInfinite, kNaN };

  std::uint64_t mant = 0;
  std::int32_t exp = 0;
  bool negative = false;
  Kind kind = Kind::kFinite;

  static Extended infinity(bool negative) { return Extended{0, 0, negative, Kind::kInfinite}; }
  static Extended nan() { return Extended{0, 0, false, Kind::kNaN}; }

  static Extended from_int(std::int64_t v);
  static Extended from_float(float v);
  static Extended from_double(double v);

  bool is_zero() const { return kind == Kind::kFinite && mant == 0; }
  bool is_finite() const { return kind == Kind::kFinite; }
  bool is_infinite() const { return kind == Kind::kInfinite; }
  bool is_nan() const { return kind == Kind::kNaN; }
  /// Integer part, toward zero (a finite value must fit in 64 bits); a non-finite value gives the
  /// hardware's "integer indefinite", the smallest 64-bit integer.
  std::int64_t trunc() const;
};

Extended ext_mul(const Extended& a, const Extended& b);
Extended ext_div(const Extended& a, const Extended& b);
Extended ext_add(const Extended& a, const Extended& b);
Extended ext_sub(const Extended& a, const Extended& b);
/// What ext_compare gives when either side is NaN.
inline constexpr int kUnordered = 2;
/// Exact comparison: -1, 0 or 1 as a <, =, > b, or kUnordered when either is NaN (test with the
/// operators below, which are all false then, rather than with ">= 0").
int ext_compare(const Extended& a, const Extended& b);

inline bool operator<(const Extended& a, const Extended& b) {
  return ext_compare(a, b) == -1;
}
inline bool operator>(const Extended& a, const Extended& b) {
  return ext_compare(a, b) == 1;
}
inline bool operator<=(const Extended& a, const Extended& b) {
  const int c = ext_compare(a, b);
  return c == -1 || c == 0;
}
inline bool operator>=(const Extended& a, const Extended& b) {
  const int c = ext_compare(a, b);
  return c == 1 || c == 0;
}
inline bool operator==(const Extended& a, const Extended& b) {
  return ext_compare(a, b) == 0;
}

}  // namespace orvane
