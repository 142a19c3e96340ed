#pragma once
// The integer notation of both input formats, read one character at a time: optional sign, then
// 0x/0X hexadecimal, leading-0 octal or decimal digits. The keyword reader takes what it can and
// stops; the population reader requires a whole token.

#include <cstdint>
#include <limits>

namespace orvane {

/// Space as the C library's isspace in the "C" locale.
inline bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

class IntegerText {
 public:
  /// Offers the next character; true when it belongs to the number (then it is consumed).
  bool take(int c) {
    switch (state_) {
      case State::kStart:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          state_ = State::kSigned;
          return true;
        }
        [[fallthrough]];
      case State::kSigned:
        if (c == '0') {
          base_ = 8;
          state_ = State::kLeadingZero;
          return true;
        }
        if (c >= '1' && c <= '9') {
          base_ = 10;
          add(c - '0');
          state_ = State::kDigits;
          return true;
        }
        return false;
      case State::kLeadingZero:
        if (c == 'x' || c == 'X') {
          base_ = 16;
          state_ = State::kHexMarker;
          return true;
        }
        [[fallthrough]];
      case State::kHexMarker:
      case State::kDigits:
        if (digit_value(c) >= base_) return false;
        add(digit_value(c));
        state_ = State::kDigits;
        return true;
    }
    return false;
  }

  /// A number was read: at least one digit (the leading 0 counts).
  bool has_digits() const { return state_ == State::kLeadingZero || state_ == State::kDigits; }
  /// "0x" without a hexadecimal digit after it.
  bool bare_hex_marker() const { return state_ == State::kHexMarker; }
  int base() const { return base_; }
  /// Digits after a leading 0 of octal notation ("010"), which a reader may not have meant.
  bool octal_digits() const { return base_ == 8 && digit_count_ > 0; }
  /// The magnitude went beyond 64 bits; value() is then saturated.
  bool overflowed() const { return overflow_; }
  /// The signed value, saturated at the 64-bit limits as the C library's conversion to long does.
  std::int64_t value() const {
    if (overflow_)
      return negative_ ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return negative_ ? -static_cast<std::int64_t>(magnitude_) : static_cast<std::int64_t>(magnitude_);
  }
  bool negative() const { return negative_; }

  static int digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
  }

 private:
  enum class State { kStart, kSigned, kLeadingZero, kHexMarker, kDigits };

  void add(int d) {
    constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    ++digit_count_;
    const auto digit = static_cast<std::uint64_t>(d);
    if (magnitude_ > (kLimit - digit) / static_cast<std::uint64_t>(base_)) {
      overflow_ = true;
    } else {
      magnitude_ = magnitude_ * static_cast<std::uint64_t>(base_) + digit;
    }
  }

  State state_ = State::kStart;
  int base_ = 10;
  bool negative_ = false;
  bool overflow_ = false;
  std::uint64_t magnitude_ = 0;
  std::int64_t digit_count_ = 0;  ///< digits after the prefix
};

}  // namespace orvane
