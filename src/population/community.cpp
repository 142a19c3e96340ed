#include "population/community.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <utility>

#include "config/input_error.hpp"
#include "config/text_stream.hpp"
#include "population/school_id.hpp"

namespace orvane {
namespace {

constexpr int kColumns = 9;
constexpr const char* kColumnNames[kColumns] = {"id",        "household",        "age class",
                                                "age group", "school",           "workplace",
                                                "column 7",  "nursing resident", "nursing staff"};

/// One whitespace-separated token of the population file, read from the stream. Only its first
/// characters are kept, for the message; a token that can no longer be an integer ends the read.
struct Token {
  bool present = false;  ///< false at the end of the file
  bool integer = false;  ///< a whole 32-bit integer
  std::int32_t value = 0;
  std::int64_t line = 0;  ///< where it starts
  std::string text;       ///< its first kShownLength + 1 characters, where it is not an integer
};

constexpr std::size_t kShownLength = 40;

/// Reads a token that ends within the stream's current block and is short enough to be kept whole,
/// straight from the block; returns false, having read nothing, for any other.
bool next_buffered_token(TextStream& in, Token& token) {
  const std::string_view rest = in.buffered();
  std::size_t n = 0;
  while (n < rest.size() && static_cast<unsigned char>(rest[n]) > ' ') ++n;
  // The token must end at a space in this block; a byte below 0x20 other than a space takes the
  // general path, which notes it.
  if (n == 0 || n > kShownLength || n == rest.size() || !is_space(rest[n])) return false;
  token.present = true;
  in.take_plain(n);
  // Plain decimal notation without a leading 0 (nearly every token) is read here; the others, by
  // IntegerText, as the general path reads them.
  const bool negative = rest[0] == '-';
  const std::size_t first = negative || rest[0] == '+' ? 1 : 0;
  constexpr std::size_t kPlainDigits = 9;  // below 10^9: within 32 bits whatever the sign
  if (n > first && n - first <= kPlainDigits && (rest[first] != '0' || n - first == 1)) {
    std::int32_t magnitude = 0;
    std::size_t k = first;
    for (; k < n && rest[k] >= '0' && rest[k] <= '9'; ++k) magnitude = magnitude * 10 + (rest[k] - '0');
    if (k == n) {
      token.integer = true;
      token.value = negative ? -magnitude : magnitude;
      return true;
    }
  }
  token.text.assign(rest.data(), n);
  IntegerText number;
  bool fits = true;
  for (std::size_t k = 0; k < n; ++k) fits = fits && number.take(static_cast<unsigned char>(rest[k]));
  const std::int64_t value = number.value();
  token.integer =
      fits && number.has_digits() && !number.overflowed() && value >= INT32_MIN && value <= INT32_MAX;
  token.value = token.integer ? static_cast<std::int32_t>(value) : 0;
  return true;
}

void next_token(TextStream& in, Token& token) {
  in.skip_space();
  token.line = in.line();
  if (next_buffered_token(in, token)) return;
  token.text.clear();
  IntegerText number;
  bool fits = true;
  int c = in.get();
  token.present = c != TextStream::kEnd;
  while (c != TextStream::kEnd && !is_space(c)) {
    if (token.text.size() <= kShownLength) token.text.push_back(static_cast<char>(c));
    fits = fits && number.take(c);
    if (!fits && token.text.size() > kShownLength) break;  // enough to show; the rest is not read
    c = in.get();
  }
  // Tokens beyond 32 bits are refused rather than wrapped.
  const std::int64_t value = number.value();
  token.integer =
      fits && number.has_digits() && !number.overflowed() && value >= INT32_MIN && value <= INT32_MAX;
  token.value = token.integer ? static_cast<std::int32_t>(value) : 0;
}

std::string shown(std::string_view token) {
  std::string s(token.substr(0, kShownLength));
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  if (token.size() > kShownLength) s += "...";
  return "\"" + s + "\"";
}

/// The population file's age classes, folded onto the model's kAgeClasses.
constexpr std::int32_t kFileAgeClasses = 6;

std::int32_t fold_age_class(std::int32_t six_step) {
  static constexpr std::int32_t kFold[kFileAgeClasses + 1] = {0, 1, 2, 2, 2, 3, 4};
  return kFold[six_step];
}

const char* level_name(SchoolLevel level) {
  switch (level) {
    case SchoolLevel::kDaycare:
      return "daycare";
    case SchoolLevel::kElementary:
      return "elementary school";
    case SchoolLevel::kMiddle:
      return "middle school";
    case SchoolLevel::kHigh:
      return "high school";
    case SchoolLevel::kNone:
      break;
  }
  return "school";
}

class PopulationReader {
 public:
  PopulationReader(const std::string& label, const PlaceCounts& counts) : label_(label), counts_(counts) {}

  /// Where the record's value of each column was read.
  std::array<std::int64_t, kColumns> lines{};

  [[noreturn]] void refuse_record(std::int64_t record, int column, const std::string& what) const {
    throw InputError(label_ + ": line " + std::to_string(lines[column]) + ", record " +
                     std::to_string(record) + ", column " + std::to_string(column + 1) + " (" +
                     kColumnNames[column] + "): " + what);
  }

  void check_range(std::int64_t record, int column, std::int32_t value, std::int64_t lo,
                   std::int64_t hi) const {
    if (value < lo || value > hi) {
      refuse_record(record, column,
                    std::to_string(value) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    }
  }

  /// Checks the record's values in column order; the age class and group are checked as read
  /// (`age6`, `group`), before they are narrowed into the person's byte fields.
  void check(std::int64_t record, std::int32_t age6, std::int32_t group, std::int32_t school_id,
             Person& p) const {
    check_range(record, 1, p.household, 1, counts_.n_households);
    check_range(record, 2, age6, 1, kFileAgeClasses);
    check_range(record, 3, group, 1, kAgeGroups);
    if (school_id < 0) refuse_record(record, 4, "negative school id " + std::to_string(school_id));
    const SchoolRef school = decode_school(school_id);
    if (school.level != SchoolLevel::kNone) {
      const std::int32_t n = counts_.schools(school.level);
      const std::int32_t base = first_school_id(school.level);
      const std::int32_t usable =
          school.level == SchoolLevel::kDaycare ? std::min(n, max_school_records(SchoolLevel::kDaycare)) : n;
      if (school.record < 1 || school.record > usable) {
        std::string what = "school id " + std::to_string(school_id) + " names " + level_name(school.level) +
                           " record " + std::to_string(school.record) + ", but ";
        what += usable == 0
                    ? std::string("the town has none at that level")
                    : "the usable ids are " + std::to_string(base + 1) + ".." + std::to_string(base + usable);
        refuse_record(record, 4, what);
      }
    }
    p.school_level = school.level;
    p.has_school_id = school_id != 0 ? 1 : 0;
    // decode_school gives at most max_school_records(kHigh) = 8999: a 16-bit field holds it.
    static_assert(max_school_records(SchoolLevel::kHigh) <= INT16_MAX);
    p.school_record = static_cast<std::int16_t>(school.record);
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

/// The households' lists, class by class, made from the lists of every household and class.
HouseholdLists build_households(const std::vector<Person>& persons, std::int32_t popsize,
                                std::int32_t n_households) {
  PlaceLists by_class =
      build_lists(persons, popsize, kAgeClasses * (static_cast<std::int64_t>(n_households) + 1),
                  [](const Person& p) { return kAgeClasses * std::int64_t{p.household} + p.age_class - 1; });
  HouseholdLists lists;
  const auto households = static_cast<std::size_t>(n_households) + 1;
  lists.first.resize(households + 1);
  lists.class_start.resize(households);
  for (std::size_t h = 0; h <= households; ++h) lists.first[h] = by_class.offsets[kAgeClasses * h];
  for (std::size_t h = 0; h < households; ++h) {
    HouseholdLists::LargeClassStarts starts{};
    for (std::size_t c = 1; c < kAgeClasses; ++c)
      starts[c - 1] = by_class.offsets[kAgeClasses * h + c] - lists.first[h];
    if (lists.first[h + 1] - lists.first[h] <= HouseholdLists::kSmallHousehold) {
      for (std::size_t c = 0; c + 1 < kAgeClasses; ++c)
        lists.class_start[h][c] = static_cast<std::uint8_t>(starts[c]);
    } else {
      lists.large.push_back(static_cast<std::int32_t>(h));
      lists.large_class_start.push_back(starts);
    }
  }
  lists.members = std::move(by_class.members);
  return lists;
}

}  // namespace

std::int32_t PlaceCounts::schools(SchoolLevel level) const {
  switch (level) {
    case SchoolLevel::kDaycare:
      return n_daycares;
    case SchoolLevel::kElementary:
      return n_elementary_schools;
    case SchoolLevel::kMiddle:
      return n_middle_schools;
    case SchoolLevel::kHigh:
      return n_high_schools;
    case SchoolLevel::kNone:
      break;
  }
  return 0;
}

namespace {
constexpr std::int32_t kHouseholdsPerDaycare = 250;
constexpr std::int32_t kMostDaycares = 10;          ///< a larger count ...
constexpr std::int32_t kDaycaresBeyondCap = 8;      ///< ... becomes this one
constexpr std::int32_t kHouseholdsPerSchool = 500;  ///< elementary and middle schools alike
constexpr std::int32_t kHouseholdsPerHighSchool = 1000;
}  // namespace

PlaceCounts derive_place_counts(std::int32_t n_households) {
  PlaceCounts c;
  c.n_households = n_households;
  // Two workplaces per 25 households.
  c.n_workplaces = static_cast<std::int32_t>((2 * static_cast<std::int64_t>(n_households)) / 25);
  c.n_daycares = n_households / kHouseholdsPerDaycare;
  // Populations have always been built with this cap; their daycare ids depend on it.
  if (c.n_daycares > kMostDaycares) c.n_daycares = kDaycaresBeyondCap;
  c.n_elementary_schools = n_households / kHouseholdsPerSchool;
  c.n_middle_schools = n_households / kHouseholdsPerSchool;
  c.n_high_schools = std::max(1, n_households / kHouseholdsPerHighSchool);
  return c;
}

namespace {

/// The persons of the file, checked, each with its vaccination drawn in file order.
void read_person_records(TextStream& in, const Parameters& params, RandomSource& rng,
                         const std::string& file_label, Community& community) {
  in.skip_byte_order_mark();
  Token token;
  next_token(in, token);
  const std::string first_line = file_label + ": line " + std::to_string(token.line);
  if (!token.present)
    throw InputError(file_label + ": the file is empty; it must start with the number of households");
  if (!token.integer)
    throw InputError(first_line + ": the number of households is not an integer: found " + shown(token.text));
  if (token.value < 0)
    throw InputError(first_line + ": the number of households is negative (" + std::to_string(token.value) +
                     ")");

  community.counts = derive_place_counts(token.value);
  PopulationReader reader(file_label, community.counts);

  std::array<DrawThreshold, kAgeClasses + 1> vaccination{};
  for (int c = 1; c <= kAgeClasses; ++c)
    vaccination[c] = DrawThreshold::below(params.vaccination_probability[c]);

  community.persons.emplace_back();  // index 0 stays empty
  for (std::int64_t record = 1;; ++record) {
    std::array<std::int32_t, kColumns> v{};
    next_token(in, token);
    if (!token.present) break;
    for (int column = 0; column < kColumns; ++column) {
      if (column > 0) next_token(in, token);
      reader.lines[column] = token.line;
      if (!token.present)
        throw InputError(file_label + ": line " + std::to_string(in.line()) + ": record " +
                         std::to_string(record) + " is cut short: the file ends after " +
                         std::to_string(column) + " of its 9 values");
      if (!token.integer)
        reader.refuse_record(record, column, "found " + shown(token.text) + ", expected a 32-bit integer");
      v[column] = token.value;
    }
    if (record > std::numeric_limits<std::int32_t>::max() - 1)
      throw InputError(file_label + ": more persons than the model can index");
    Person p;
    p.id = v[0];
    p.household = v[1];
    p.workplace = v[5];
    p.nursing_resident = fold_nursing_resident(v[7]);
    p.nursing_worker = v[8] > 0 ? 1 : 0;
    reader.check(record, v[2], v[3], v[4], p);
    p.age_class = static_cast<std::int8_t>(fold_age_class(v[2]));
    p.age_group = static_cast<std::int8_t>(v[3]);
    p.vaccinated = rng.event(vaccination[p.age_class]) ? 1 : 0;
    community.persons.push_back(p);
  }
  community.popsize = static_cast<std::int32_t>(community.persons.size() - 1);
  if (community.popsize == 0)
    throw InputError(file_label + ": no person record after the number of households");
  if (community.counts.n_households > most_households(community.popsize))
    throw InputError(
        first_line + ": " + std::to_string(community.counts.n_households) + " households for only " +
        std::to_string(community.popsize) + (community.popsize == 1 ? " person" : " persons") + "; at most " +
        std::to_string(most_households(community.popsize)) + " households are accepted for them");
  community.persons.shrink_to_fit();
}

/// Households, schools, workplaces, the nursing home and the age-class lists of the persons read.
void build_places(Community& community) {
  const auto& persons = community.persons;
  const std::int32_t popsize = community.popsize;
  const PlaceCounts& counts = community.counts;
  community.households = build_households(persons, popsize, counts.n_households);
  for (int level = 1; level < kSchoolLevels; ++level) {
    const auto lvl = static_cast<SchoolLevel>(level);
    community.schools[level] =
        build_lists(persons, popsize, std::int64_t{counts.schools(lvl)} + 1, [lvl](const Person& p) {
          return p.school_level == lvl ? std::int64_t{p.school_record} : std::int64_t{-1};
        });
  }
  community.schools[0].offsets.assign(2, 0);
  community.workplaces = build_lists(
      persons, popsize, std::int64_t{counts.n_workplaces} + 1,
      [](const Person& p) { return p.workplace != 0 ? std::int64_t{p.workplace} : std::int64_t{-1}; });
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
}

}  // namespace

Community build_population(TextStream& in, const Parameters& params, RandomSource& rng,
                           const std::string& file_label) {
  Community community;
  read_person_records(in, params, rng, file_label, community);
  build_places(community);
  return community;
}

Community build_population(std::string_view text, const Parameters& params, RandomSource& rng,
                           const std::string& file_label) {
  TextStream in(text);
  return build_population(in, params, rng, file_label);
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
