/*
 * Reads a keyword file character by character: each "#" begins a line that is matched by substring
 * against the table's keywords, and the values after a matched line are scanned into the
 * Parameters fields that entry points at. Each scanned number goes to check_integer or
 * check_decimal, which report at most one odd spelling of it through a WarningList. After the loop
 * at most one warning about the whole file is added. finish() must come last so that its summaries
 * of unshown warnings follow all other warnings.
 */
#include "config/keyword_reader.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "config/text_stream.hpp"

namespace orvane {
namespace {

// The limit read_line is given for the text after a "#"; the keyword search sees only what it
// keeps.
constexpr std::size_t kKeywordLineLimit = 69;  // characters after the "#"

/// What a warning is about; the warnings of one kind are shown only a few times per file.
enum class WarningKind : int {
  kNoKeyword,
  kTooFewValues,
  kTooLarge,
  kNotDecimal,  ///< hexadecimal or octal notation
  kNotWhole,
  kNegative,
  kDecimalComma,
  kExponent,
  kInfinite,
  kTrailingLetters,
  kTitle,
  kWholeFile,
  // kCount is not a kind: it sizes the tally array and kKindNames.
  kCount
};

/// How the line that stands for the warnings of a kind not shown calls them.
constexpr const char* kKindNames[] = {
    "\"#\" lines that name no keyword before values",
    "keywords with fewer values than they take",
    "numbers that do not fit in 32 bits",
    "whole numbers written in hexadecimal or with a leading 0",
    "whole numbers written with a decimal point or an exponent",
    "negative counts",
    "decimal commas",
    "exponent markers without digits",
    "numbers beyond the range of a float",
    "numbers followed by letters",
    "title lines",
    "warnings about the file",
};
// A kind without a name, or a name without a kind, stops the build here.
static_assert(std::size(kKindNames) == static_cast<std::size_t>(WarningKind::kCount));

/// Collects the warnings of one file, at most one per line and kShownPerKind of each kind; the
/// rest of a kind are only counted, so memory stays flat however many lines are warned of.
class WarningList {
 public:
  static constexpr int kShownPerKind = 5;

  explicit WarningList(std::vector<KeywordWarning>* out) : out_(out) {}
  void add(WarningKind kind, std::int64_t line, const std::string& message) {
    // Only the line of the latest warning is kept, so a second warning on that line is dropped
    // whatever its kind, even when the earlier one was only counted; lines start at 1, so the
    // first warning never meets the initial 0.
    if (out_ == nullptr || line == last_line_) return;
    last_line_ = line;
    Tally& tally = tallies_[static_cast<int>(kind)];
    if (tally.shown < kShownPerKind) {
      ++tally.shown;
      out_->push_back({static_cast<int>(line), message});
      return;
    }
    if (tally.not_shown++ == 0) tally.first_not_shown = line;
    tally.last_not_shown = line;
  }
  /// A warning about the whole file, which explains what was warned of on its line before.
  void add_root_cause(std::int64_t line, const std::string& message) {
    if (out_ == nullptr) return;
    // This bypasses the tallies and the one-per-line rule: the first listed warning on that line
    // gets the whole-file explanation as its message, and only a line with no warning gets a new
    // entry.
    for (KeywordWarning& w : *out_)
      if (w.line == line) {
        w.message = message;
        return;
      }
    out_->push_back({static_cast<int>(line), message});
  }
  /// One line for each kind with warnings not shown, at the first of them.
  void finish() {
    if (out_ == nullptr) return;
    for (int k = 0; k < static_cast<int>(WarningKind::kCount); ++k) {
      const Tally& t = tallies_[k];
      if (t.not_shown == 0) continue;
      out_->push_back({static_cast<int>(t.first_not_shown),
                       std::to_string(t.not_shown) + " more warning" + (t.not_shown == 1 ? "" : "s") +
                           " about " + kKindNames[k] + ", from this line to line " +
                           std::to_string(t.last_not_shown) + ", not shown"});
    }
  }

 private:
  struct Tally {
    int shown = 0;
    std::int64_t not_shown = 0;
    std::int64_t first_not_shown = 0;
    std::int64_t last_not_shown = 0;
  };
  std::vector<KeywordWarning>* out_;
  std::int64_t last_line_ = 0;
  std::array<Tally, static_cast<int>(WarningKind::kCount)> tallies_{};
};

std::string quoted(std::string_view text) {
  std::string s;
  for (const char c : text) {
    // Only the first line is kept and control characters become "?", so a message stays on one
    // line; "12 \r\n" gives "\"12\"".
    if (c == '\n' || c == '\r') break;
    s.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return "\"" + s + "\"";
}

std::string keyword_of(const KeywordEntry& entry) {
  return "\"#" + entry.keyword + "\"";
}

std::string count_of(int n) {
  return std::to_string(n) + (n == 1 ? " value" : " values");
}

bool is_letter(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/// A number that runs into a letter, as "1O" (a letter O for a zero) or "3abc": the number ends there.
std::string followed_by_letters(const std::string& text, int letter, const std::string& read_as) {
  return text + " followed by the letter \"" + static_cast<char>(letter) + "\"" + read_as +
         ": a number ends at its first letter; check for a letter typed for a digit";
}

// Tests run from overflow down to sign, and only the first that applies is reported; `value` is
// what the field now holds, quoted back in each message.
void check_integer(const KeywordEntry& entry, const NumberNotes& notes, std::int32_t value, std::int64_t line,
                   WarningList& warnings) {
  const IntegerText& number = notes.integer;
  const std::string text = quoted(notes.text);
  const std::string read_as = " is read as " + std::to_string(value);
  if (number.overflowed() || number.value() > INT32_MAX || number.value() < INT32_MIN) {
    warnings.add(WarningKind::kTooLarge, line,
                 text + " does not fit in 32 bits and" + read_as + "; write a smaller number");
  } else if (number.bare_hex_marker()) {
    warnings.add(WarningKind::kNotDecimal, line,
                 text + " has no digit after 0x and" + read_as + "; write the number in decimal");
  } else if (number.base() == 16) {
    warnings.add(WarningKind::kNotDecimal, line,
                 text + " is hexadecimal and" + read_as + "; write " + std::to_string(value) + " in decimal");
  } else if (number.octal_digits() || (number.base() == 8 && (notes.next == '8' || notes.next == '9'))) {
    warnings.add(WarningKind::kNotDecimal, line,
                 text + " starts with 0, so it is octal and" + read_as + "; write it without the leading 0");
  } else if (notes.next == '.' || notes.next == 'e' || notes.next == 'E' || notes.next == ',') {
    warnings.add(WarningKind::kNotWhole, line,
                 text + " followed by \"" + static_cast<char>(notes.next) + "\"" + read_as + ": " +
                     keyword_of(entry) + " takes whole numbers");
  } else if (is_letter(notes.next)) {
    warnings.add(WarningKind::kTrailingLetters, line, followed_by_letters(text, notes.next, read_as));
  } else if (value < 0 && entry.keyword != "seed") {
    warnings.add(WarningKind::kNegative, line,
                 keyword_of(entry) + " is " + std::to_string(value) +
                     "; a negative count or number of days "
                     "makes no sense here");
  }
}

void check_decimal(const NumberNotes& notes, float value, std::int64_t line, WarningList& warnings) {
  const std::string text = quoted(notes.text);
  // std::to_string prints six decimals, so 2.5 is quoted back as 2.500000.
  const std::string read_as = " is read as " + std::to_string(value);
  if (notes.next == ',') {
    warnings.add(WarningKind::kDecimalComma, line,
                 text + " followed by a decimal comma" + read_as + "; write a decimal point");
  } else if (notes.exponent_without_digits) {
    warnings.add(WarningKind::kExponent, line,
                 text + " has no digit after the exponent marker and is read as " + std::to_string(value) +
                     "; write the exponent or leave it out");
  } else if (std::isinf(value)) {
    warnings.add(WarningKind::kInfinite, line,
                 text + " is beyond the range of a float and is read as " +
                     (value > 0 ? "infinity" : "minus infinity") + "; write a smaller number");
  } else if (is_letter(notes.next)) {
    warnings.add(WarningKind::kTrailingLetters, line, followed_by_letters(text, notes.next, read_as));
  }
}

/// The warning for a keyword whose value number `read` (from 0) could not be read.
std::string too_few_values(const KeywordEntry& entry, int read, const NumberNotes& notes) {
  // Only an empty scan at the end of input counts as the end of the file; otherwise the scan met
  // something that is not a number. Example: "#death-given-illness" takes 9, and a failure at k =
  // 3 gives "... takes 9 values but 3 could be read; the values that follow keep what they were".
  return keyword_of(entry) + " takes " + count_of(entry.count) + " but " + std::to_string(read) +
         " could be read" +
         (notes.text.empty() && notes.next == TextStream::kEnd
              ? std::string(" before the end of the file")
              : "; the values that follow keep what they were");
}

}  // namespace

void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings) {
  TextStream in(text);
  read_keyword_file(in, table, params, warnings);
}

void read_keyword_file(TextStream& in, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warning_list) {
  // With a null list every add is ignored, but params are still read.
  WarningList warnings(warning_list);
  std::string line;
  bool any_character = false;
  bool any_keyword = false;
  while (!in.at_end()) {
    const int c = in.get();
    any_character |= c != TextStream::kEnd;
    if (c != '#') continue;
    // Taken after the "#" and before its line is read, so it numbers the "#" line, where
    // too-few-values warnings also go.
    const std::int64_t keyword_line_number = in.line();
    if (!in.read_line(kKeywordLineLimit, line)) continue;  // a "#" at the very end
    // The line is searched as C text: a NUL byte ends it.
    const std::string_view keyword_line(line.c_str());
    const KeywordEntry* match = nullptr;
    // The first entry in table order whose keyword occurs anywhere in the line wins.
    for (const KeywordEntry& entry : table) {
      if (keyword_line.find(entry.keyword) != std::string_view::npos) {
        match = &entry;
        break;
      }
    }
    if (match == nullptr) {
      // A heading between keywords is a note; numbers after a line that names nothing go nowhere.
      in.skip_space();
      const int next = in.get();
      // The next character is only peeked and is pushed back unless the stream is at its end, so
      // the outer loop still sees it; a "#" or plain text after a heading draws no warning.
      if (next != TextStream::kEnd) in.unget();
      if ((next >= '0' && next <= '9') || next == '-' || next == '+' || next == '.')
        warnings.add(WarningKind::kNoKeyword, keyword_line_number,
                     quoted("#" + line) +
                         " names no keyword, so the values after it are not "
                         "read; check the spelling of the keyword");
      continue;
    }
    any_keyword = true;
    switch (match->kind) {
      case ValueKind::kTitle: {
        std::string title;
        const std::int64_t title_line = in.line();
        if (!in.read_line(kTitleLimit, title)) break;
        match->title(params) = title;
        // A title starting with "#" is a keyword line taken as the title; it is stored all the
        // same, and the values under that keyword are then skipped as text.
        if (title.front() == '#') {
          warnings.add(WarningKind::kTitle, title_line,
                       "the line after \"#title\" is the title, so " + quoted(title) +
                           " sets nothing; put the title text on that line");
        } else if (title.back() != '\n') {
          const int next = in.get();
          if (next != TextStream::kEnd) in.unget();
          if (next != '\n' && next != TextStream::kEnd)
            warnings.add(WarningKind::kTitle, title_line,
                         "the title is longer than " + std::to_string(kTitleLimit) +
                             " characters and is cut to " + quoted(title));
        }
        break;
      }
      case ValueKind::kInt: {
        const std::span<std::int32_t> values = match->ints(params);
        for (int k = 0; k < match->count; ++k) {
          NumberNotes notes;
          // A failed scan ends this keyword; the outer loop goes on to the next "#".
          if (!in.scan_int(values[k], &notes)) {
            warnings.add(WarningKind::kTooFewValues, keyword_line_number, too_few_values(*match, k, notes));
            break;
          }
          // in.line() after the scan is the line where the number ended, which can be below the
          // keyword line.
          check_integer(*match, notes, values[k], in.line(), warnings);
        }
        break;
      }
      case ValueKind::kFloat: {
        const std::span<float> values = match->floats(params);
        for (int k = 0; k < match->count; ++k) {
          NumberNotes notes;
          if (!in.scan_float(values[k], &notes)) {
            warnings.add(WarningKind::kTooFewValues, keyword_line_number, too_few_values(*match, k, notes));
            break;
          }
          check_decimal(notes, values[k], in.line(), warnings);
        }
        break;
      }
    }
  }
  // There is at most one whole-file warning, chosen in this priority. A NUL or a lone carriage
  // return explains the warnings before it, so it replaces the message on its line.
  if (!any_character) {
    warnings.add(WarningKind::kWholeFile, 1, "the file is empty, so it changes nothing");
  } else if (in.nul_line() != 0) {
    warnings.add_root_cause(in.nul_line(), "a NUL byte: this does not look like a text file");
  } else if (in.lone_carriage_return_line() != 0) {
    warnings.add_root_cause(
        in.lone_carriage_return_line(),
        "lines end with a carriage return alone, so the file reads as one line; save it with LF or CR LF "
        "line ends");
  } else if (!any_keyword) {
    warnings.add(WarningKind::kWholeFile, 1, "no line names a keyword, so the file changes nothing");
  }
  warnings.finish();
}

}  // namespace orvane
