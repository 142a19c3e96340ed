/*
 * Implements the extended arithmetic on integers. Each operation forms its exact or widened result
 * in a 128-bit integer with a power-of-two exponent, then hands it to round_to_extended, which
 * keeps 64 significant bits with ties to even. Each entry point settles NaN, infinities and signed
 * zeros before any integer work. ext_add and ext_sub route mixed-sign cases into each other, so
 * add_magnitudes only sees two nonzero finite values of one sign.
 */
#include "numerics/extended.hpp"

#include <bit>
#include <cstring>
#include <limits>

namespace orvane {
namespace {

__extension__ typedef unsigned __int128 u128;

// Counts across both 64-bit halves; for v = 0 it gives 128, which its one caller avoids by testing
// for zero first.
int leading_zeros(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64);
  if (hi != 0) return std::countl_zero(hi);
  return 64 + std::countl_zero(static_cast<std::uint64_t>(v));
}

/// Rounds the magnitude m * 2^e (plus a nonzero tail below m when `sticky`) to 64 significant bits.
Extended round_to_extended(u128 m, std::int32_t e, bool sticky, bool negative) {
  Extended r;
  // A zero magnitude gives +0 whatever `negative` says.
  if (m == 0) return r;
  r.negative = negative;
  const int excess = 64 - leading_zeros(m);  // bits beyond the 64 kept
  if (excess <= 0) {
    // Everything fits; a sticky tail lies below half an ulp and rounds away.
    r.mant = static_cast<std::uint64_t>(m << -excess);
    r.exp = e + excess;
    return r;
  }
  const u128 one = 1;
  // dropped holds the `excess` low bits that fall off, and half is the weight of half an ulp among
  // them.
  const u128 dropped = m & ((one << excess) - 1);
  const u128 half = one << (excess - 1);
  std::uint64_t mant = static_cast<std::uint64_t>(m >> excess);
  std::int32_t exp = e + excess;
  // Round up past half, or at exactly half when a nonzero tail lies below it or the kept mantissa
  // is odd (ties to even).
  const bool round_up = dropped > half || (dropped == half && (sticky || (mant & 1) != 0));
  if (round_up) {
    ++mant;
    // A carry out of an all-ones mantissa wraps to zero; the value is then 2^64 x 2^exp, stored as
    // the top bit alone with the exponent one higher.
    if (mant == 0) {
      mant = std::uint64_t{1} << 63;
      ++exp;
    }
  }
  r.mant = mant;
  r.exp = exp;
  return r;
}

// A 64-bit magnitude always fits in 64 bits, so this only normalizes and never rounds.
Extended from_magnitude(std::uint64_t m, std::int32_t e, bool negative) {
  return round_to_extended(m, e, false, negative);
}

Extended add_magnitudes(const Extended& a, const Extended& b, bool subtract) {
  // a and b nonzero and of one sign: |a| + |b|, or |a| - |b| when subtracting.
  const bool a_larger = a.exp > b.exp || (a.exp == b.exp && a.mant >= b.mant);
  const Extended* big = a_larger ? &a : &b;
  const Extended* small = a_larger ? &b : &a;
  // Sum of like signs keeps the sign; a difference takes the sign of the larger operand.
  const bool negative = !subtract || a_larger ? a.negative : !a.negative;
  // Frame: the larger significand at bits 126..63, leaving a guard zone of 63 bits below it.
  const u128 m_big = static_cast<u128>(big->mant) << 63;
  // e gives bit 0 of the frame its weight, so the big operand keeps its value after its mantissa
  // moved up 63 bits.
  const std::int32_t e = big->exp - 63;
  const std::int64_t shift = static_cast<std::int64_t>(big->exp) - small->exp;
  u128 m_small = static_cast<u128>(small->mant) << 63;
  bool sticky = false;
  // The small operand's top bit sits at bit 126, so a shift of 127 or more leaves none of its bits
  // in the frame; it is dropped whole and only marks the sticky tail.
  if (shift >= 127) {
    m_small = 0;
    sticky = true;
  } else if (shift > 0) {
    // The bits shifted out survive only as the sticky flag, which tells rounding that the true
    // value lies strictly between frame units.
    const u128 lost = m_small & ((static_cast<u128>(1) << shift) - 1);
    sticky = lost != 0;
    m_small >>= shift;
  }
  if (!subtract) return round_to_extended(m_big + m_small, e, sticky, negative);
  // The lost tail belongs to the subtrahend: borrow one unit of the frame and keep it sticky.
  const u128 diff = m_big - m_small - (sticky ? 1 : 0);
  return round_to_extended(diff, e, sticky, negative);
}

}  // namespace

Extended Extended::from_int(std::int64_t v) {
  const bool neg = v < 0;
  // The negation is done in unsigned arithmetic, so INT64_MIN gives the magnitude 2^63 without
  // overflow.
  const std::uint64_t mag = neg ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  return from_magnitude(mag, 0, neg);
}

Extended Extended::from_float(float v) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const bool neg = (bits >> 31) != 0;
  const std::int32_t biased = static_cast<std::int32_t>((bits >> 23) & 0xFF);
  std::uint32_t frac = bits & 0x7FFFFF;
  // An all-ones exponent field means infinity when the fraction is zero and NaN otherwise; the
  // NaN's sign and payload are not kept.
  if (biased == 0xFF) return frac == 0 ? infinity(neg) : nan();
  if (biased == 0 && frac == 0) return Extended{0, 0, neg};  // a signed zero: 1 / -0 is -inf
  if (biased == 0) return from_magnitude(frac, -149, neg);   // subnormal
  frac |= 0x800000;
  // With the hidden bit added, the 24-bit significand times 2^(biased - 127 - 23) is the value;
  // for example, 1.0f has biased 127 and significand 2^23, so its exponent is -23.
  return from_magnitude(frac, biased - 150, neg);
}

Extended Extended::from_double(double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const bool neg = (bits >> 63) != 0;
  const std::int32_t biased = static_cast<std::int32_t>((bits >> 52) & 0x7FF);
  std::uint64_t frac = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) return frac == 0 ? infinity(neg) : nan();
  if (biased == 0 && frac == 0) return Extended{0, 0, neg};
  if (biased == 0) return from_magnitude(frac, -1074, neg);
  frac |= std::uint64_t{1} << 52;
  // The double layout works the same way, with a 53-bit significand, an exponent of biased - 1023
  // - 52, and subnormals at exponent -1074.
  return from_magnitude(frac, biased - 1075, neg);
}

std::int64_t Extended::trunc() const {
  if (!is_finite()) return std::numeric_limits<std::int64_t>::min();
  // At exp <= -64 the magnitude is below 1 and truncates to zero; this test also keeps the right
  // shift below 64 bits.
  if (mant == 0 || exp <= -64) return 0;
  std::uint64_t mag = exp >= 0 ? (mant << exp) : (mant >> -exp);
  return negative ? -static_cast<std::int64_t>(mag) : static_cast<std::int64_t>(mag);
}

Extended ext_mul(const Extended& a, const Extended& b) {
  if (a.is_nan() || b.is_nan()) return Extended::nan();
  if (a.is_infinite() || b.is_infinite()) {
    if (a.is_zero() || b.is_zero()) return Extended::nan();
    return Extended::infinity(a.negative != b.negative);
  }
  if (a.is_zero() || b.is_zero()) return Extended{0, 0, a.negative != b.negative};
  // The product of two normalized mantissas has 127 or 128 bits and is exact, so rounding needs no
  // sticky tail.
  const u128 product = static_cast<u128>(a.mant) * b.mant;
  return round_to_extended(product, a.exp + b.exp, false, a.negative != b.negative);
}

Extended ext_div(const Extended& a, const Extended& b) {
  const bool negative = a.negative != b.negative;
  if (a.is_nan() || b.is_nan()) return Extended::nan();
  if (a.is_infinite()) return b.is_infinite() ? Extended::nan() : Extended::infinity(negative);
  if (b.is_infinite()) return Extended{0, 0, negative};
  if (b.is_zero()) return a.is_zero() ? Extended::nan() : Extended::infinity(negative);
  if (a.is_zero()) return Extended{0, 0, negative};
  // With the dividend shifted up 64 bits, the quotient has 65 bits when a.mant >= b.mant and 64
  // bits otherwise; the remainder records whether bits were lost.
  const u128 numerator = static_cast<u128>(a.mant) << 64;
  u128 quotient = numerator / b.mant;
  u128 remainder = numerator % b.mant;
  std::int32_t exp = a.exp - 64 - b.exp;
  if ((quotient >> 64) == 0) {
    // A 64-bit quotient leaves no bit to round on: develop one more.
    remainder <<= 1;
    const bool bit = remainder >= b.mant;
    if (bit) remainder -= b.mant;
    quotient = (quotient << 1) | (bit ? 1 : 0);
    --exp;
  }
  return round_to_extended(quotient, exp, remainder != 0, a.negative != b.negative);
}

Extended ext_add(const Extended& a, const Extended& b) {
  if (a.is_nan() || b.is_nan()) return Extended::nan();
  if (a.is_infinite() || b.is_infinite()) {
    if (a.is_infinite() && b.is_infinite() && a.negative != b.negative) return Extended::nan();
    return a.is_infinite() ? a : b;
  }
  // Two zeros sum to -0 only when both are -0.
  if (a.is_zero() && b.is_zero()) return Extended{0, 0, a.negative && b.negative};
  if (a.is_zero()) return b;
  if (b.is_zero()) return a;
  if (a.negative == b.negative) return add_magnitudes(a, b, false);
  // Mixed signs become a subtraction of like signs: a + b = a - (-b).
  Extended nb = b;
  nb.negative = !nb.negative;
  return ext_sub(a, nb);
}

Extended ext_sub(const Extended& a, const Extended& b) {
  // Non-finite operands are handled in one place, ext_add, as a + (-b).
  if (!a.is_finite() || !b.is_finite()) {
    Extended nb = b;
    nb.negative = !nb.negative;
    return ext_add(a, nb);
  }
  // (-0) - (+0) is the only zero difference that is negative.
  if (a.is_zero() && b.is_zero()) return Extended{0, 0, a.negative && !b.negative};
  if (b.is_zero()) return a;
  if (a.is_zero()) {
    Extended r = b;
    r.negative = !r.negative;
    return r;
  }
  if (a.negative != b.negative) {
    Extended nb = b;
    nb.negative = !nb.negative;
    return add_magnitudes(a, nb, false);
  }
  // An exact cancellation gives +0, so add_magnitudes never receives equal operands.
  if (a.mant == b.mant && a.exp == b.exp) return Extended{};
  return add_magnitudes(a, b, true);
}

int ext_compare(const Extended& a, const Extended& b) {
  if (a.is_nan() || b.is_nan()) return kUnordered;
  if (a.is_infinite() || b.is_infinite()) {
    // Infinities are ranked -inf = -1, finite = 0 and +inf = 1, so any pair involving an infinity
    // compares by rank.
    const int rank_a = a.is_infinite() ? (a.negative ? -1 : 1) : 0;
    const int rank_b = b.is_infinite() ? (b.negative ? -1 : 1) : 0;
    if (rank_a != rank_b) return rank_a < rank_b ? -1 : 1;
    return 0;  // the same infinity
  }
  if (a.is_zero() && b.is_zero()) return 0;
  if (a.is_zero()) return b.negative ? 1 : -1;
  if (b.is_zero()) return a.negative ? -1 : 1;
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int mag = 0;
  // Because mantissas are normalized, a larger exponent means a larger magnitude; the mantissas
  // decide only when the exponents are equal.
  if (a.exp != b.exp) {
    mag = a.exp < b.exp ? -1 : 1;
  } else if (a.mant != b.mant) {
    mag = a.mant < b.mant ? -1 : 1;
  }
  // Among negative values, the larger magnitude is the smaller number.
  return a.negative ? -mag : mag;
}

}  // namespace orvane
