#include "population/community.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "config/input_error.hpp"
#include "config/text_stream.hpp"
#include "population/school_id.hpp"

namespace orvane {
namespace {

constexpr int kColumns = 9;
constexpr const char* kColumnNames[kColumns] = {"id",        "household",        "age class",
                                                "age group", "school",           "workplace",
                                                "column 7",  "nursing resident", "nursing staff"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// A whole token in integer notation: optional sign, then 0x/0X hexadecimal, leading-0 octal or
/// decimal digits, and a value that fits in 32 bits.
bool parse_int_token(std::string_view token, std::int32_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int base = 10;
  if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < token.size() && token[i] == '0') {
    base = 8;
  }
  if (i >= token.size()) return false;
  std::int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const char c = token[i];
    int d = 99;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d >= base) return false;
    magnitude = magnitude * base + d;
    if (magnitude > (std::int64_t{1} << 31)) return false;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

/// Whitespace-separated integer tokens of the population file.
class TokenReader {
 public:
  explicit TokenReader(std::string_view text) : text_(text) {}

  /// The next token, or an empty view at the end of the file.
  std::string_view next() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !is_space(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string shown(std::string_view token) {
  constexpr std::size_t kShown = 40;
  std::string s(token.substr(0, kShown));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  if (token.size() > kShown) s += "...";
  return "\"" + s + "\"";
}

std::int32_t fold_age_class(std::int32_t six_step) {
  static constexpr std::int32_t kFold[7] = {0, 1, 2, 2, 2, 3, 4};
  return kFold[six_step];
}

const char* level_name(SchoolLevel level) {
  switch (level) {
    case SchoolLevel::kDaycare: return "daycare";
    case SchoolLevel::kElementary: return "elementary school";
    case SchoolLevel::kMiddle: return "middle school";
    case SchoolLevel::kHigh: return "high school";
    case SchoolLevel::kNone: break;
  }
  return "school";
}

class PopulationReader {
 public:
  PopulationReader(const std::string& label, const PlaceCounts& counts) : label_(label), counts_(counts) {}

  [[noreturn]] void refuse_record(std::int64_t record, int column, const std::string& what) const {
    throw InputError(label_ + ": record " + std::to_string(record) + ", column " + std::to_string(column + 1) +
                     " (" + kColumnNames[column] + "): " + what);
  }

  void check_range(std::int64_t record, int column, std::int32_t value, std::int64_t lo, std::int64_t hi) const {
    if (value < lo || value > hi) {
      refuse_record(record, column,
                    std::to_string(value) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    }
  }

  void check(std::int64_t record, Person& p) const {
    check_range(record, 1, p.household, 1, counts_.n_households);
    check_range(record, 2, p.age_class, 1, 6);
    check_range(record, 3, p.age_group, 1, 9);
    if (p.school < 0) refuse_record(record, 4, "negative school id " + std::to_string(p.school));
    const SchoolRef school = decode_school(p.school);
    if (school.level != SchoolLevel::kNone) {
      const std::int32_t n = counts_.schools(school.level);
      const std::int32_t base = first_school_id(school.level);
      const std::int32_t usable = school.level == SchoolLevel::kDaycare ? std::min(n, 9) : n;
      if (school.record < 1 || school.record > usable) {
        std::string what = "school id " + std::to_string(p.school) + " names " + level_name(school.level) +
                           " record " + std::to_string(school.record) + ", but ";
        what += usable == 0 ? std::string("the town has none at that level")
                            : "the usable ids are " + std::to_string(base + 1) + ".." + std::to_string(base + usable);
        refuse_record(record, 4, what);
      }
    }
    p.school_level = school.level;
    p.school_record = school.record;
    check_range(record, 5, p.workplace, 0, counts_.n_workplaces);
  }

 private:
  const std::string& label_;
  const PlaceCounts& counts_;
};

/// Counting then filling: every list is allocated once at its exact size and holds file order.
template <typename RecordOf>
PlaceLists build_lists(const std::vector<Person>& persons, std::int32_t popsize, std::int64_t records,
                       RecordOf record_of) {
  PlaceLists lists;
  lists.offsets.assign(static_cast<std::size_t>(records) + 1, 0);
  for (std::int32_t i = 1; i <= popsize; ++i) {
    const std::int64_t r = record_of(persons[i]);
    if (r >= 0) ++lists.offsets[r + 1];
  }
  for (std::int64_t r = 0; r < records; ++r) lists.offsets[r + 1] += lists.offsets[r];
  lists.members.resize(static_cast<std::size_t>(lists.offsets[records]));
  std::vector<std::int32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (std::int32_t i = 1; i <= popsize; ++i) {
    const std::int64_t r = record_of(persons[i]);
    if (r >= 0) lists.members[fill[r]++] = i;
  }
  return lists;
}

}  // namespace

std::int32_t PlaceCounts::schools(SchoolLevel level) const {
  switch (level) {
    case SchoolLevel::kDaycare: return n_daycares;
    case SchoolLevel::kElementary: return n_elementary_schools;
    case SchoolLevel::kMiddle: return n_middle_schools;
    case SchoolLevel::kHigh: return n_high_schools;
    case SchoolLevel::kNone: break;
  }
  return 0;
}

PlaceCounts derive_place_counts(std::int32_t n_households) {
  PlaceCounts c;
  c.n_households = n_households;
  c.n_workplaces = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(n_households)) / 25);
  c.n_daycares = n_households / 250;
  if (c.n_daycares > 10) c.n_daycares = 8;
  c.n_elementary_schools = n_households / 500;
  c.n_middle_schools = n_households / 500;
  c.n_high_schools = std::max(1, n_households / 1000);
  return c;
}

Community build_population(std::string_view text, const Parameters& params, RandomSource& rng,
                           const std::string& file_label) {
  TokenReader tokens(text);
  const std::string_view first = tokens.next();
  if (first.empty()) throw InputError(file_label + ": the file is empty; it must start with the number of households");
  std::int32_t n_households = 0;
  if (!parse_int_token(first, n_households))
    throw InputError(file_label + ": the number of households is not an integer: found " + shown(first));
  if (n_households < 0)
    throw InputError(file_label + ": the number of households is negative (" + std::to_string(n_households) + ")");

  Community community;
  community.counts = derive_place_counts(n_households);
  PopulationReader reader(file_label, community.counts);

  std::array<DrawThreshold, 5> vaccination{};
  for (int c = 1; c <= 4; ++c) vaccination[c] = DrawThreshold::below(params.vaccination_probability[c]);

  community.persons.emplace_back();  // index 0 stays empty
  for (std::int64_t record = 1;; ++record) {
    std::array<std::int32_t, kColumns> v{};
    for (int column = 0; column < kColumns; ++column) {
      const std::string_view token = tokens.next();
      if (token.empty()) {
        if (column == 0) goto end_of_file;
        throw InputError(file_label + ": record " + std::to_string(record) + " is cut short: the file ends after " +
                         std::to_string(column) + " of its 9 values");
      }
      if (!parse_int_token(token, v[column]))
        reader.refuse_record(record, column, "found " + shown(token) + ", expected a 32-bit integer");
    }
    {
      if (record > std::numeric_limits<std::int32_t>::max() - 1)
        throw InputError(file_label + ": more persons than the model can index");
      Person p;
      p.id = v[0];
      p.household = v[1];
      p.age_class = v[2];
      p.age_group = v[3];
      p.school = v[4];
      p.workplace = v[5];
      p.column7 = v[6];
      p.nursing_resident = v[7];
      p.nursing_worker = v[8];
      reader.check(record, p);
      p.age_class = fold_age_class(p.age_class);
      p.vaccinated = rng.event(vaccination[p.age_class]) ? 1 : 0;
      community.persons.push_back(p);
    }
  }
end_of_file:
  community.popsize = static_cast<std::int32_t>(community.persons.size() - 1);
  if (community.popsize == 0) throw InputError(file_label + ": no person record after the number of households");

  const auto& persons = community.persons;
  const std::int32_t popsize = community.popsize;
  const PlaceCounts& counts = community.counts;
  community.households = build_lists(persons, popsize, 4 * (static_cast<std::int64_t>(counts.n_households) + 1),
                                     [](const Person& p) { return 4 * std::int64_t{p.household} + p.age_class - 1; });
  for (int level = 1; level < kSchoolLevels; ++level) {
    const auto lvl = static_cast<SchoolLevel>(level);
    community.schools[level] =
        build_lists(persons, popsize, std::int64_t{counts.schools(lvl)} + 1, [lvl](const Person& p) {
          return p.school_level == lvl ? std::int64_t{p.school_record} : std::int64_t{-1};
        });
  }
  community.schools[0].offsets.assign(2, 0);
  community.workplaces = build_lists(persons, popsize, std::int64_t{counts.n_workplaces} + 1, [](const Person& p) {
    return p.workplace != 0 ? std::int64_t{p.workplace} : std::int64_t{-1};
  });
  for (std::int32_t i = 1; i <= popsize; ++i) {
    const Person& p = persons[i];
    if (p.nursing_resident > 0) community.nursing_residents.push_back(i);
    if (p.nursing_worker > 0) community.nursing_staff.push_back(i);
    community.class_members[p.age_class].push_back(i);
    ++community.age_group_size[p.age_group];
  }
  for (auto& list : community.class_members) list.shrink_to_fit();
  community.nursing_residents.shrink_to_fit();
  community.nursing_staff.shrink_to_fit();
  return community;
}

void choose_initial_infectives(Community& community, std::int32_t count, RandomSource& rng) {
  const std::int32_t popsize = community.popsize;
  std::int32_t chosen = 0;
  while (chosen < count) {
    const std::int64_t i = scaled_draw_plus_one(rng.next(), popsize);
    if (i == std::int64_t{popsize} + 1) continue;  // a draw of exactly 1
    Person& p = community.persons[static_cast<std::size_t>(i)];
    if (p.initial_infective == 0) {
      p.initial_infective = 1;
      ++chosen;
    }
  }
}

}  // namespace orvane
