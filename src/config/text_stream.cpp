#include "config/text_stream.hpp"

#include <cstdlib>
#include <limits>

namespace orvane {
namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::string text_mode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

bool TextStream::read_line(std::size_t limit, std::string& out) {
  out.clear();
  while (out.size() < limit) {
    const int c = get();
    if (c == kEnd) break;
    out.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  return !out.empty();
}

void TextStream::skip_space() {
  int c;
  do {
    c = get();
  } while (is_space(c));
  if (c != kEnd) unget();
}

bool TextStream::scan_int(std::int32_t& out) {
  skip_space();
  int c = get();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = get();
  }
  int base = 10;
  bool any_digit = false;
  if (c == '0') {
    c = get();
    if (c == 'x' || c == 'X') {
      base = 16;
      c = get();
    } else {
      base = 8;
      any_digit = true;  // the 0 itself
    }
  }
  // Accumulate with saturation, as the C library's conversion to long does.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  std::uint64_t magnitude = 0;
  bool overflow = false;
  while (c != kEnd && digit_value(c) < base) {
    any_digit = true;
    const std::uint64_t d = static_cast<std::uint64_t>(digit_value(c));
    if (magnitude > (kLimit - d) / static_cast<std::uint64_t>(base)) {
      overflow = true;
    } else {
      magnitude = magnitude * static_cast<std::uint64_t>(base) + d;
    }
    c = get();
  }
  if (c != kEnd) unget();
  if (!any_digit) return false;
  std::int64_t value;
  if (overflow) {
    value = negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  } else {
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  }
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
  return true;
}

bool TextStream::scan_float(float& out) {
  skip_space();
  std::string number;
  int c = get();
  if (c == '+' || c == '-') {
    number.push_back(static_cast<char>(c));
    c = get();
  }
  bool any_digit = false;
  while (is_digit(c)) {
    any_digit = true;
    number.push_back(static_cast<char>(c));
    c = get();
  }
  if (c == '.') {
    number.push_back('.');
    c = get();
    while (is_digit(c)) {
      any_digit = true;
      number.push_back(static_cast<char>(c));
      c = get();
    }
  }
  if (!any_digit) {
    if (c != kEnd) unget();
    return false;
  }
  if (c == 'e' || c == 'E') {
    number.push_back('e');
    c = get();
    if (c == '+' || c == '-') {
      number.push_back(static_cast<char>(c));
      c = get();
    }
    bool exponent_digit = false;
    while (is_digit(c)) {
      exponent_digit = true;
      number.push_back(static_cast<char>(c));
      c = get();
    }
    if (!exponent_digit) {
      // "1e" without digits is no number; what was read of it is consumed.
      if (c != kEnd) unget();
      return false;
    }
  }
  if (c != kEnd) unget();
  out = std::strtof(number.c_str(), nullptr);
  return true;
}

}  // namespace orvane
