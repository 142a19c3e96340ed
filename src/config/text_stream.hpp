#pragma once
// A character stream over the text of an input file with the reading rules of the keyword and
// population files: a sticky end-of-file indicator, one character of push-back, and the
// integer ("%i") and decimal ("%f") number conversions.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

/// Reads a file's bytes as text: every CR LF pair becomes one LF (a lone CR stays).
std::string text_mode(std::string_view bytes);

class TextStream {
 public:
  static constexpr int kEnd = -1;

  explicit TextStream(std::string_view text) : text_(text) {}

  /// The next character (0 to 255), or kEnd, which sets the end-of-file indicator.
  int get() {
    if (pos_ >= text_.size()) {
      at_end_ = true;
      return kEnd;
    }
    return static_cast<unsigned char>(text_[pos_++]);
  }
  /// Pushes back the character just read (not kEnd).
  void unget() { --pos_; }
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }

  bool at_end() const { return at_end_; }
  std::size_t position() const { return pos_; }

  /// Reads up to and including the next line feed, at most `limit` characters. Returns false, and
  /// reads nothing, when the stream is already at its end.
  bool read_line(std::size_t limit, std::string& out);

  /// Skips white space, line ends included.
  void skip_space();

  /// "%i": optional sign, then 0x/0X hexadecimal, leading-0 octal or decimal digits. On success
  /// stores the value (the 64-bit result saturated, then taken modulo 2^32) and returns true. On
  /// failure the character that stopped the conversion stays in the stream.
  bool scan_int(std::int32_t& out);

  /// "%f": optional sign, digits with an optional decimal point and an optional exponent, rounded
  /// once to single precision.
  bool scan_float(float& out);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  bool at_end_ = false;
};

}  // namespace orvane
