#pragma once
// A report line built in a local buffer from literal text and integers, then written with one call:
// the lines written once per person (outcome.out) would otherwise spend most of their time parsing
// their format string. The digits are those of "%i".

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace orvane {

class LineText {
 public:
  /// Room for the longest text one append may add: a line's literal parts and an integer.
  static constexpr std::size_t kCapacity = 4096;
  static constexpr std::size_t kLongestAppend = 64;

  /// Appends `text` (at most kLongestAppend characters).
  LineText& text(std::string_view text) {
    std::memcpy(buffer_ + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  /// Appends `value` in decimal, as "%i" writes it.
  LineText& integer(std::int32_t value) {
    size_ =
        static_cast<std::size_t>(std::to_chars(buffer_ + size_, buffer_ + kCapacity, value).ptr - buffer_);
    return *this;
  }
  /// Whether another line of up to `longest` characters still fits.
  bool has_room(std::size_t longest) const { return size_ + longest <= kCapacity; }
  /// Writes what was appended to `f` and starts again.
  void flush(std::FILE* f) {
    if (size_ != 0) std::fwrite(buffer_, 1, size_, f);
    size_ = 0;
  }

 private:
  char buffer_[kCapacity];
  std::size_t size_ = 0;
};

}  // namespace orvane
