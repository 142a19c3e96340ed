#include "config/keyword_reader.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "config/text_stream.hpp"

namespace orvane {
namespace {

constexpr std::size_t kKeywordLineLimit = 69;  // characters after the "#"
constexpr std::size_t kTitleLimit = 49;

// One accessor per field; the lambdas capture nothing so they convert to plain function pointers.
#define ORVANE_FIELD(expr) [](Parameters& p) -> void* { return static_cast<void*>(&(expr)); }

KeywordEntry title_entry() { return {"title", ValueKind::kTitle, 1, ORVANE_FIELD(p.title)}; }

// Matrix fields need the indices at run time, so they get a small table of accessors per cell.
template <int I, int J>
struct Cell {
  static void* household_contact_rate(Parameters& p) { return p.household_contact_rate[I][J].data(); }
  static void* community_contact_rate(Parameters& p) { return p.community_contact_rate[I][J].data(); }
  static void* household_duration(Parameters& p) { return p.household_duration[I][J].data(); }
  static void* community_duration(Parameters& p) { return p.community_duration[I][J].data(); }
  static void* trans_prob(Parameters& p) { return &p.trans_prob[I][J]; }
};

using Accessor = void* (*)(Parameters&);
struct CellAccessors {
  Accessor household_contact_rate, community_contact_rate, household_duration, community_duration, trans_prob;
};

template <int I, int J>
constexpr CellAccessors cell() {
  return {&Cell<I, J>::household_contact_rate, &Cell<I, J>::community_contact_rate,
          &Cell<I, J>::household_duration, &Cell<I, J>::community_duration, &Cell<I, J>::trans_prob};
}

template <int I, int... J>
constexpr std::array<CellAccessors, 6> row(std::integer_sequence<int, J...>) {
  return {cell<I, J>()...};
}

template <int... I>
constexpr std::array<std::array<CellAccessors, 6>, 6> all_cells(std::integer_sequence<int, I...>) {
  return {row<I>(std::make_integer_sequence<int, 6>{})...};
}

constexpr auto kCells = all_cells(std::make_integer_sequence<int, 6>{});

std::string matrix_keyword(const char* stem, int i, int j) {
  return std::string(stem) + std::to_string(i) + "-" + std::to_string(j);
}

/// Rows i = 1..5, columns j = 5 down to i: the order of the upper-triangle matrix keywords.
void add_upper_matrix(std::vector<KeywordEntry>& table, const char* stem, ValueKind kind,
                      Accessor CellAccessors::*field) {
  for (int i = 1; i <= 5; ++i)
    for (int j = 5; j >= i; --j) table.push_back({matrix_keyword(stem, i, j), kind, 2, kCells[i][j].*field});
}

}  // namespace

std::vector<KeywordEntry> baseline_keyword_table() {
  using enum ValueKind;
  std::vector<KeywordEntry> t = {
      {"seed", kInt, 1, ORVANE_FIELD(p.seed)},
      title_entry(),
      {"simulations", kInt, 1, ORVANE_FIELD(p.simulations)},
      {"latent-period-prob-in-differenet-day", kFloat, 3, ORVANE_FIELD(p.latent_period_prob_in_differenet_day)},
      {"infectious-period-prob-in-differenet-day", kFloat, 4,
       ORVANE_FIELD(p.infectious_period_prob_in_differenet_day)},
      {"hospitalization-given-illness", kFloat, 9, ORVANE_FIELD(p.hospitalization_given_illness[1])},
      {"death-given-illness", kFloat, 9, ORVANE_FIELD(p.death_given_illness[1])},
      {"initial-infectives", kInt, 1, ORVANE_FIELD(p.initial_infectives)},
      {"theta", kFloat, 1, ORVANE_FIELD(p.theta)},
      {"phi", kFloat, 1, ORVANE_FIELD(p.phi)},
      {"close-schools-length", kInt, 1, ORVANE_FIELD(p.close_schools_length)},
      {"illness-incidence-to-close-schools", kFloat, 1, ORVANE_FIELD(p.illness_incidence_to_close_schools)},
      {"send-ill-home-if-ill-person-in-household", kFloat, 1,
       ORVANE_FIELD(p.send_ill_home_if_ill_person_in_household)},
      {"days-before-send-ill-home", kInt, 1, ORVANE_FIELD(p.days_before_send_ill_home)},
      {"send-children-home-if-ill-person-in-household", kFloat, 1,
       ORVANE_FIELD(p.send_children_home_if_ill_person_in_household)},
      {"days-before-send-children-home", kInt, 1, ORVANE_FIELD(p.days_before_send_children_home)},
      {"send-all-hh-home-if-ill-person-in-household", kFloat, 1,
       ORVANE_FIELD(p.send_all_hh_home_if_ill_person_in_household)},
      {"days-before-send-all-hh-home", kInt, 1, ORVANE_FIELD(p.days_before_send_all_hh_home)},
      {"face-masks-intervention", kInt, 1, ORVANE_FIELD(p.face_masks_intervention)},
      {"days-after-symptoms-to-wear", kInt, 1, ORVANE_FIELD(p.days_after_symptoms_to_wear)},
      {"face-masks-compliance", kFloat, 1, ORVANE_FIELD(p.face_masks_compliance)},
      {"nursing-home-household-members-reduce-duration", kFloat, 1,
       ORVANE_FIELD(p.nursing_home_household_members_reduce_duration)},
      {"nursing-home-duration-reduction", kFloat, 1, ORVANE_FIELD(p.nursing_home_duration_reduction)},
      {"face-mask-effectiveness", kFloat, 1, ORVANE_FIELD(p.face_mask_effectiveness)},
      {"withdrawal-fraction-children", kFloat, 1, ORVANE_FIELD(p.withdrawal_fraction_children)},
      {"withdrawal-fraction-adults", kFloat, 1, ORVANE_FIELD(p.withdrawal_fraction_adults)},
      {"infec-days-before-withdraw", kInt, 1, ORVANE_FIELD(p.infec_days_before_withdraw)},
      {"withdrawn-home-contact-duration-percentage", kFloat, 1,
       ORVANE_FIELD(p.withdrawn_home_contact_duration_percentage)},
      {"show-illness-fraction", kFloat, 1, ORVANE_FIELD(p.show_illness_fraction)},
      {"infectiousness-factor-when-not-ill", kFloat, 1, ORVANE_FIELD(p.infectiousness_factor_when_not_ill)},
      {"daycare-contact-rate", kInt, 2, ORVANE_FIELD(p.daycare_contact_rate)},
      {"elementary-school-contact-rate", kInt, 2, ORVANE_FIELD(p.elementary_school_contact_rate)},
      {"middle-school-contact-rate", kInt, 2, ORVANE_FIELD(p.middle_school_contact_rate)},
      {"high-school-contact-rate", kInt, 2, ORVANE_FIELD(p.high_school_contact_rate)},
      {"workplace-contact-rate", kInt, 2, ORVANE_FIELD(p.workplace_contact_rate)},
      {"nursing-contact-rate", kInt, 2, ORVANE_FIELD(p.nursing_contact_rate)},
      {"nurs-work-contact-rate", kInt, 2, ORVANE_FIELD(p.nurs_work_contact_rate)},
      {"nurs-fam-contact-rate", kInt, 2, ORVANE_FIELD(p.nurs_fam_contact_rate)},
      {"hosp-fam-contact-rate", kInt, 2, ORVANE_FIELD(p.hosp_fam_contact_rate)},
  };
  add_upper_matrix(t, "household-contact-rate-", kFloat, &CellAccessors::household_contact_rate);
  add_upper_matrix(t, "community-contact-rate-", kInt, &CellAccessors::community_contact_rate);
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      t.push_back({matrix_keyword("trans-prob-", i, j), kFloat, 1, kCells[i][j].trans_prob});
  const std::vector<KeywordEntry> durations = {
      {"daycare-duration", kInt, 1, ORVANE_FIELD(p.daycare_duration)},
      {"elementary-school-duration", kInt, 1, ORVANE_FIELD(p.elementary_school_duration)},
      {"middle-school-duration", kInt, 1, ORVANE_FIELD(p.middle_school_duration)},
      {"high-school-duration", kInt, 1, ORVANE_FIELD(p.high_school_duration)},
      {"workplace-duration", kInt, 1, ORVANE_FIELD(p.workplace_duration)},
      {"nursing-duration", kInt, 2, ORVANE_FIELD(p.nursing_duration)},
      {"nurs-work-duration", kInt, 2, ORVANE_FIELD(p.nurs_work_duration)},
      {"nurs-fam-duration", kInt, 2, ORVANE_FIELD(p.nurs_fam_duration)},
      {"hosp-fam-duration", kInt, 2, ORVANE_FIELD(p.hosp_fam_duration)},
  };
  t.insert(t.end(), durations.begin(), durations.end());
  add_upper_matrix(t, "household-duration-", kInt, &CellAccessors::household_duration);
  add_upper_matrix(t, "community-duration-", kInt, &CellAccessors::community_duration);
  t.push_back({"vaccination-probability-1", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[1])});
  t.push_back({"vaccination-probability-2", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[2])});
  t.push_back({"vaccination-probability-3", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[3])});
  t.push_back({"vaccination-probability-4", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[4])});
  t.push_back({"vaccination-probability-5", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[5])});
  return t;
}

std::vector<KeywordEntry> override_keyword_table() {
  using enum ValueKind;
  return {
      title_entry(),
      {"close-schools-length", kInt, 1, ORVANE_FIELD(p.close_schools_length)},
      {"illness-incidence-to-close-schools", kFloat, 1, ORVANE_FIELD(p.illness_incidence_to_close_schools)},
      {"send-ill-home-if-ill-person-in-household", kFloat, 1,
       ORVANE_FIELD(p.send_ill_home_if_ill_person_in_household)},
      {"days-before-send-ill-home", kInt, 1, ORVANE_FIELD(p.days_before_send_ill_home)},
      {"send-all-hh-home-if-ill-person-in-household", kFloat, 1,
       ORVANE_FIELD(p.send_all_hh_home_if_ill_person_in_household)},
      {"days-before-send-all-hh-home", kInt, 1, ORVANE_FIELD(p.days_before_send_all_hh_home)},
      {"vaccination-probability-1", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[1])},
      {"vaccination-probability-2", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[2])},
      {"vaccination-probability-3", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[3])},
      {"vaccination-probability-4", kFloat, 1, ORVANE_FIELD(p.vaccination_probability[4])},
  };
}

namespace {

/// Collects the warnings of one file, at most one per line.
class WarningList {
 public:
  explicit WarningList(std::vector<KeywordWarning>* out) : out_(out) {}
  void add(std::int64_t line, const std::string& message) {
    if (out_ == nullptr || line == last_line_) return;
    last_line_ = line;
    out_->push_back({static_cast<int>(line), message});
  }
  /// A warning about the whole file, which explains what was warned of on its line before.
  void add_root_cause(std::int64_t line, const std::string& message) {
    if (out_ == nullptr) return;
    for (KeywordWarning& w : *out_)
      if (w.line == line) {
        w.message = message;
        return;
      }
    out_->push_back({static_cast<int>(line), message});
  }

 private:
  std::vector<KeywordWarning>* out_;
  std::int64_t last_line_ = 0;
};

std::string quoted(std::string_view text) {
  std::string s;
  for (const char c : text) {
    if (c == '\n' || c == '\r') break;
    s.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return "\"" + s + "\"";
}

std::string keyword_of(const KeywordEntry& entry) { return "\"#" + entry.keyword + "\""; }

std::string count_of(int n) { return std::to_string(n) + (n == 1 ? " value" : " values"); }

void check_integer(const KeywordEntry& entry, const NumberNotes& notes, std::int32_t value, std::int64_t line,
                   WarningList& warnings) {
  const IntegerText& number = notes.integer;
  const std::string text = quoted(notes.text);
  const std::string read_as = " is read as " + std::to_string(value);
  if (number.overflowed() || number.value() > INT32_MAX || number.value() < INT32_MIN) {
    warnings.add(line, text + " does not fit in 32 bits and" + read_as + "; write a smaller number");
  } else if (number.bare_hex_marker()) {
    warnings.add(line, text + " has no digit after 0x and" + read_as + "; write the number in decimal");
  } else if (number.base() == 16) {
    warnings.add(line, text + " is hexadecimal and" + read_as + "; write " + std::to_string(value) + " in decimal");
  } else if (number.octal_digits() || (number.base() == 8 && (notes.next == '8' || notes.next == '9'))) {
    warnings.add(line, text + " starts with 0, so it is octal and" + read_as + "; write it without the leading 0");
  } else if (notes.next == '.' || notes.next == 'e' || notes.next == 'E' || notes.next == ',') {
    warnings.add(line, text + " followed by \"" + static_cast<char>(notes.next) + "\"" + read_as + ": " +
                           keyword_of(entry) + " takes whole numbers");
  } else if (value < 0 && entry.keyword != "seed") {
    warnings.add(line, keyword_of(entry) + " is " + std::to_string(value) + "; a negative count or number of days "
                       "makes no sense here");
  }
}

void check_decimal(const NumberNotes& notes, float value, std::int64_t line, WarningList& warnings) {
  const std::string text = quoted(notes.text);
  const std::string read_as = " is read as " + std::to_string(value);
  if (notes.next == ',') {
    warnings.add(line, text + " followed by a decimal comma" + read_as + "; write a decimal point");
  } else if (notes.exponent_without_digits) {
    warnings.add(line, text + " has no digit after the exponent marker and is read as " + std::to_string(value) +
                           "; write the exponent or leave it out");
  } else if (std::isinf(value)) {
    warnings.add(line, text + " is beyond the range of a float and is read as " +
                           (value > 0 ? "infinity" : "minus infinity") + "; write a smaller number");
  }
}

}  // namespace

void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings) {
  TextStream in(text);
  read_keyword_file(in, table, params, warnings);
}

void read_keyword_file(TextStream& in, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warning_list) {
  WarningList warnings(warning_list);
  std::string line;
  bool any_character = false;
  bool any_keyword = false;
  while (!in.at_end()) {
    const int c = in.get();
    any_character |= c != TextStream::kEnd;
    if (c != '#') continue;
    const std::int64_t keyword_line_number = in.line();
    if (!in.read_line(kKeywordLineLimit, line)) continue;  // a "#" at the very end
    // The line is searched as C text: a NUL byte ends it.
    const std::string_view keyword_line(line.c_str());
    const KeywordEntry* match = nullptr;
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
      if (next != TextStream::kEnd) in.unget();
      if ((next >= '0' && next <= '9') || next == '-' || next == '+' || next == '.')
        warnings.add(keyword_line_number, quoted("#" + line) + " names no keyword, so the values after it are not "
                                          "read; check the spelling of the keyword");
      continue;
    }
    any_keyword = true;
    void* target = match->target(params);
    switch (match->kind) {
      case ValueKind::kTitle: {
        std::string title;
        const std::int64_t title_line = in.line();
        if (!in.read_line(kTitleLimit, title)) break;
        *static_cast<std::string*>(target) = title;
        if (title.front() == '#') {
          warnings.add(title_line, "the line after \"#title\" is the title, so " + quoted(title) +
                                       " sets nothing; put the title text on that line");
        } else if (title.back() != '\n') {
          const int next = in.get();
          if (next != TextStream::kEnd) in.unget();
          if (next != '\n' && next != TextStream::kEnd)
            warnings.add(title_line, "the title is longer than " + std::to_string(kTitleLimit) +
                                         " characters and is cut to " + quoted(title));
        }
        break;
      }
      case ValueKind::kInt: {
        auto* values = static_cast<std::int32_t*>(target);
        for (int k = 0; k < match->count; ++k) {
          NumberNotes notes;
          if (!in.scan_int(values[k], &notes)) {
            warnings.add(keyword_line_number, keyword_of(*match) + " takes " + count_of(match->count) + " but " +
                                        std::to_string(k) + " could be read" +
                                        (notes.text.empty() && notes.next == TextStream::kEnd
                                             ? std::string(" before the end of the file")
                                             : "; the values that follow keep what they were"));
            break;
          }
          check_integer(*match, notes, values[k], in.line(), warnings);
        }
        break;
      }
      case ValueKind::kFloat: {
        auto* values = static_cast<float*>(target);
        for (int k = 0; k < match->count; ++k) {
          NumberNotes notes;
          if (!in.scan_float(values[k], &notes)) {
            warnings.add(keyword_line_number, keyword_of(*match) + " takes " + count_of(match->count) + " but " +
                                        std::to_string(k) + " could be read" +
                                        (notes.text.empty() && notes.next == TextStream::kEnd
                                             ? std::string(" before the end of the file")
                                             : "; the values that follow keep what they were"));
            break;
          }
          check_decimal(notes, values[k], in.line(), warnings);
        }
        break;
      }
    }
  }
  if (!any_character) {
    warnings.add(1, "the file is empty, so it changes nothing");
  } else if (in.nul_line() != 0) {
    warnings.add_root_cause(in.nul_line(), "a NUL byte: this does not look like a text file");
  } else if (in.lone_carriage_return_line() != 0) {
    warnings.add_root_cause(in.lone_carriage_return_line(),
                 "lines end with a carriage return alone, so the file reads as one line; save it with LF or CR LF "
                 "line ends");
  } else if (!any_keyword) {
    warnings.add(1, "no line names a keyword, so the file changes nothing");
  }
}

#undef ORVANE_FIELD

}  // namespace orvane
