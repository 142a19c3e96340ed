#pragma once
// A character stream over an input file with the reading rules of the keyword and population
// files: a sticky end-of-file indicator, one character of push-back, line counting, and the
// integer ("%i") and decimal ("%f") number conversions. A file is read through a fixed buffer,
// so memory does not grow with its size.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "config/integer_text.hpp"

namespace orvane {

/// Reads a file's bytes as text: every CR LF pair becomes one LF (a lone CR stays).
std::string text_mode(std::string_view bytes);

/// What a number conversion saw, for the warnings about numbers a user probably did not mean.
struct NumberNotes {
  std::string text;                      ///< the characters the conversion consumed (at most kShown of them)
  int next = -1;                         ///< the character that ended it, or kEnd
  IntegerText integer;                   ///< "%i": the notation read
  bool exponent_without_digits = false;  ///< "%f": "2e+" read as 2
  static constexpr std::size_t kShown = 40;
};

class TextStream {
 public:
  static constexpr int kEnd = -1;

  /// Reads `text` as it is (callers apply text_mode() where it is due).
  explicit TextStream(std::string_view text) : data_(text) {}
  /// Reads the open file `fd` (not closed here). In text mode every CR LF pair reads as one LF.
  /// A failed read throws InputError naming `label`.
  TextStream(int fd, bool text_mode, std::string label);
  ~TextStream();
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  /// The next character (0 to 255), or kEnd, which sets the end-of-file indicator.
  int get() {
    int c;
    if (pushed_back_) {
      pushed_back_ = false;
      c = last_;
    } else {
      c = next_byte();
      if (c == '\r' && text_mode_ && peek_byte() == '\n') c = next_byte();
      last_ = c;
    }
    if (c == kEnd) {
      at_end_ = true;
    } else if (c < 0x20) {
      note_control(c);
    }
    return c;
  }
  /// Pushes back the character just read (not kEnd).
  void unget() {
    pushed_back_ = true;
    if (last_ == '\n') --line_;
  }

  bool at_end() const { return at_end_; }
  /// The line (from 1, as an editor counts LF-ended lines) of the next character to be read.
  std::int64_t line() const { return line_; }
  /// The first line holding a carriage return not followed by a line feed (text mode), or 0.
  std::int64_t lone_carriage_return_line() const { return lone_cr_line_; }
  /// The first line holding a NUL byte, or 0.
  std::int64_t nul_line() const { return nul_line_; }

  /// At the very start only: skips a UTF-8 byte-order mark. Returns whether there was one.
  bool skip_byte_order_mark() {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (line_ != 1 || pushed_back_ || last_ != kEnd || peek_byte() == kEnd) return false;
    if (!data_.substr(pos_).starts_with(kMark)) return false;
    pos_ += kMark.size();
    return true;
  }

  /// The characters that the next get() calls return, as far as the current block holds them: the
  /// pushed-back character first, if any (empty where that one is not the block's byte before the
  /// position). A reader may look ahead in them and take a run of plain characters with take_plain().
  std::string_view buffered() const {
    if (!pushed_back_) return data_.substr(pos_);
    if (pos_ == 0 || static_cast<unsigned char>(data_[pos_ - 1]) != last_) return {};
    return data_.substr(pos_ - 1);
  }
  /// Takes the first `n` characters of buffered(), as n get() calls would; none of them may be below
  /// 0x20 (no line end, no carriage return, no control character), so nothing else needs noting.
  void take_plain(std::size_t n) {
    if (n == 0) return;
    if (pushed_back_) {
      pushed_back_ = false;
      --pos_;
    }
    pos_ += n;
    last_ = static_cast<unsigned char>(data_[pos_ - 1]);
  }

  /// Reads up to and including the next line feed, at most `limit` characters. Returns false, and
  /// reads nothing, when the stream is already at its end.
  bool read_line(std::size_t limit, std::string& out);

  /// Skips white space, line ends included.
  void skip_space();

  /// "%i": optional sign, then 0x/0X hexadecimal, leading-0 octal or decimal digits. On success
  /// stores the value (the 64-bit result saturated, then taken modulo 2^32) and returns true; a
  /// bare "0x" reads as 0. On failure the character that stopped the conversion stays in the stream.
  bool scan_int(std::int32_t& out, NumberNotes* notes = nullptr);

  /// "%f": optional sign, digits with an optional decimal point and an optional exponent, rounded
  /// once to single precision. An exponent marker without digits ends the number before it.
  bool scan_float(float& out, NumberNotes* notes = nullptr);

 private:
  int next_byte() {
    if (pos_ >= data_.size() && !refill()) return kEnd;
    return static_cast<unsigned char>(data_[pos_++]);
  }
  int peek_byte() {
    if (pos_ >= data_.size() && !refill()) return kEnd;
    return static_cast<unsigned char>(data_[pos_]);
  }
  /// Reads the next block of the file; false at its end.
  bool refill();
  void note_control(int c) {
    if (c == '\n') {
      ++line_;
    } else if (c == '\r') {
      if (lone_cr_line_ == 0) lone_cr_line_ = line_;
    } else if (c == 0) {
      if (nul_line_ == 0) nul_line_ = line_;
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  int fd_ = -1;
  bool text_mode_ = false;
  bool file_ended_ = false;
  std::unique_ptr<char[]> buffer_;
  std::string label_;
  int last_ = kEnd;
  bool pushed_back_ = false;
  bool at_end_ = false;
  std::int64_t line_ = 1;
  std::int64_t lone_cr_line_ = 0;
  std::int64_t nul_line_ = 0;
};

}  // namespace orvane
