/*
 * Implements TextStream's block refill, line reading, white-space skipping and its two number
 * conversions, plus the CR LF folding of text_mode. Both conversions skip leading white space,
 * push back the character that ended the number and, when given NumberNotes, record what they
 * consumed. scan_int feeds characters to IntegerText and wraps its result to 32 bits. scan_float
 * gathers a sign, significant digits and a decimal exponent, rebuilds them as a short decimal
 * string and lets strtof round it once.
 */
#include "config/text_stream.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "config/input_error.hpp"

namespace orvane {
namespace {

// Bytes asked of each read() call; a file-backed stream's buffer has exactly this size.
constexpr std::size_t kReadBlock = 1 << 16;
/// Significant digits kept of a decimal number: more than any float's rounding can depend on.
constexpr std::size_t kSignificantDigits = 800;
// Exponent digits stop adding once e reaches this bound, so e * 10 + 9 cannot overflow; later
// digits are still consumed.
constexpr std::int64_t kExponentLimit = std::int64_t{1} << 40;

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// A CR is dropped only when an LF follows it, so "\r\r\n" becomes "\r\n".
std::string text_mode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out.push_back(bytes[i]);
  }
  return out;
}

TextStream::TextStream(int fd, bool text_mode, std::string label)
    : fd_(fd), text_mode_(text_mode), buffer_(new char[kReadBlock]), label_(std::move(label)) {}

TextStream::~TextStream() = default;

// A read interrupted by a signal is retried. End of file is remembered, so later calls return
// false without another read. A stream over a string has fd_ < 0 and never refills.
bool TextStream::refill() {
  if (fd_ < 0 || file_ended_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), kReadBlock);
    if (n > 0) {
      data_ = std::string_view(buffer_.get(), static_cast<std::size_t>(n));
      pos_ = 0;
      return true;
    }
    if (n == 0) {
      file_ended_ = true;
      return false;
    }
    if (errno != EINTR) throw InputError(label_ + ": reading the input file failed: " + std::strerror(errno));
  }
}

// Stops after a line feed, at the end, or once limit characters are taken; the line feed counts
// toward limit, and limit 0 reads nothing and returns false.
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

// The first non-space character is pushed back; at the end nothing is, since kEnd cannot be pushed
// back.
void TextStream::skip_space() {
  int c;
  do {
    c = get();
  } while (is_space(c));
  if (c != kEnd) unget();
}

bool TextStream::scan_int(std::int32_t& out, NumberNotes* notes) {
  skip_space();
  IntegerText number;
  int c = get();
  while (c != kEnd && number.take(c)) {
    if (notes != nullptr && notes->text.size() < NumberNotes::kShown)
      notes->text.push_back(static_cast<char>(c));
    c = get();
  }
  if (c != kEnd) unget();
  if (notes != nullptr) {
    notes->next = c;
    notes->integer = number;
  }
  if (!number.has_digits() && !number.bare_hex_marker()) return false;
  // The 64-bit value is cast to unsigned, cut to its low 32 bits and reinterpreted as signed:
  // 4294967295 reads as -1.
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(number.value())));
  return true;
}

bool TextStream::scan_float(float& out, NumberNotes* notes) {
  skip_space();
  bool last_recorded = false;
  // last_recorded tells whether the latest character went into notes->text, so a character that is
  // pushed back can be taken out of it again.
  const auto next = [&] {
    const int c = get();
    last_recorded = notes != nullptr && c != kEnd && notes->text.size() < NumberNotes::kShown;
    if (last_recorded) notes->text.push_back(static_cast<char>(c));
    return c;
  };
  // The value is digits x 10^exponent; only the leading significant digits are kept, and a sticky
  // 1 after them stands for any nonzero digit dropped, which keeps the rounding exact.
  std::string number;
  std::string digits;
  std::int64_t exponent = 0;
  bool sticky = false;
  bool any_digit = false;
  int c = next();
  if (c == '+' || c == '-') {
    if (c == '-') number.push_back('-');
    c = next();
  }
  // Leading zeros keep no digit but still move the exponent after the point: "0.05" keeps "5" with
  // exponent -2. Beyond kSignificantDigits, an integer digit raises the exponent and a fraction
  // digit only feeds the sticky flag.
  const auto add_digit = [&](int d, bool fraction) {
    any_digit = true;
    if (digits.empty() && d == '0') {
      if (fraction) --exponent;
    } else if (digits.size() < kSignificantDigits) {
      digits.push_back(static_cast<char>(d));
      if (fraction) --exponent;
    } else {
      sticky |= d != '0';
      if (!fraction) ++exponent;
    }
  };
  while (is_digit(c)) {
    add_digit(c, false);
    c = next();
  }
  if (c == '.') {
    c = next();
    while (is_digit(c)) {
      add_digit(c, true);
      c = next();
    }
  }
  if (notes != nullptr) notes->next = c;
  // A lone sign or point stays consumed; only the character that stopped the conversion is pushed
  // back.
  if (!any_digit) {
    if (c != kEnd) unget();
    if (last_recorded) notes->text.pop_back();
    return false;
  }
  if (c == 'e' || c == 'E') {
    c = next();
    bool negative_exponent = false;
    if (c == '+' || c == '-') {
      negative_exponent = c == '-';
      c = next();
    }
    std::int64_t e = 0;
    bool exponent_digit = false;
    while (is_digit(c)) {
      exponent_digit = true;
      if (e < kExponentLimit) e = e * 10 + (c - '0');
      c = next();
    }
    // "2e+" without digits is the number 2; what was read of the exponent stays consumed.
    if (exponent_digit) exponent += negative_exponent ? -e : e;
    if (notes != nullptr) {
      notes->exponent_without_digits = !exponent_digit;
      notes->next = c;
    }
  }
  if (c != kEnd) {
    unget();
    if (last_recorded) notes->text.pop_back();
  }
  // A number made only of zeros becomes "0", or "-0" after a minus sign.
  if (digits.empty()) {
    number.push_back('0');
  } else {
    number += digits;
    // The sticky 1 is placed one digit below the last kept one, so the exponent drops by one to
    // keep the other digits' value.
    if (sticky) {
      number.push_back('1');
      --exponent;
    }
    number.push_back('e');
    number.append(std::to_string(exponent));
  }
  out = std::strtof(number.c_str(), nullptr);
  return true;
}

}  // namespace orvane
