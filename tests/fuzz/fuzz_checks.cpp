#include "fuzz_checks.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/input_error.hpp"
#include "config/keyword_reader.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"
#include "numerics/random_source.hpp"
#include "population/community.hpp"

namespace orvane::fuzz {
namespace {

std::string& input_name() {
  static std::string name;
  return name;
}

[[noreturn]] void broken(const char* property, const std::string& detail) {
  std::fprintf(stderr, "\nbroken property: %s\n  %s\n", property, detail.c_str());
  if (!input_name().empty()) std::fprintf(stderr, "  input: %s\n", input_name().c_str());
  std::abort();
}

#define FUZZ_EXPECT(condition, detail)              \
  do {                                              \
    if (!(condition)) broken(#condition, (detail)); \
  } while (0)

// ---------------------------------------------------------------------------------------------
// Keyword files

/// The bytes of a Parameters record outside its title, where every other field lives.
struct FieldBytes {
  std::size_t title_begin;
  std::size_t title_end;

  explicit FieldBytes(const Parameters& p)
      : title_begin(static_cast<std::size_t>(reinterpret_cast<const char*>(&p.title) -
                                             reinterpret_cast<const char*>(&p))),
        title_end(title_begin + sizeof(std::string)) {}

  bool outside_title(std::size_t offset) const { return offset < title_begin || offset >= title_end; }
};

/// Every 4-byte word outside the title gets its own value, so a write to the wrong field shows.
void fill_with_sentinel(Parameters& p) {
  const FieldBytes layout(p);
  auto* bytes = reinterpret_cast<unsigned char*>(&p);
  for (std::size_t offset = 0; offset + 4 <= sizeof(Parameters); offset += 4) {
    if (!layout.outside_title(offset) || !layout.outside_title(offset + 3)) continue;
    const std::uint32_t word = 0x7F5A0000u ^ static_cast<std::uint32_t>(offset);
    std::memcpy(bytes + offset, &word, 4);
  }
  p.title = "(sentinel title)";
}

std::size_t value_bytes(const KeywordEntry& entry) {
  return entry.kind == ValueKind::kTitle ? 0 : static_cast<std::size_t>(entry.count) * 4;
}

/// Substring search by plain comparison: a fuzzer build intercepts memcmp and would slow down.
bool occurs(std::string_view text, std::string_view keyword) {
  if (keyword.size() > text.size()) return false;
  for (std::size_t start = 0; start + keyword.size() <= text.size(); ++start) {
    std::size_t k = 0;
    while (k < keyword.size() && text[start + k] == keyword[k]) ++k;
    if (k == keyword.size()) return true;
  }
  return false;
}

/// Reads `text` with `table` into a sentinel record and checks the fields no occurring keyword names.
Parameters check_one_table(const std::string& text, std::span<const KeywordEntry> table,
                           const char* table_name) {
  // Filled, not copied, so that the padding bytes agree too.
  Parameters before, after;
  fill_with_sentinel(before);
  fill_with_sentinel(after);
  read_keyword_file(text, table, after);

  const FieldBytes layout(after);
  // Bytes that some keyword occurring in the text may have written.
  std::array<bool, sizeof(Parameters)> may_change{};
  bool title_may_change = false;
  for (const KeywordEntry& entry : table) {
    if (!occurs(text, entry.keyword)) continue;
    if (entry.kind == ValueKind::kTitle) {
      title_may_change = true;
      continue;
    }
    const std::span<const std::byte> values =
        entry.kind == ValueKind::kInt ? std::as_bytes(entry.ints(after)) : std::as_bytes(entry.floats(after));
    const auto first = static_cast<std::size_t>(values.data() - reinterpret_cast<const std::byte*>(&after));
    FUZZ_EXPECT(values.size() == value_bytes(entry), std::string(table_name) + " keyword " + entry.keyword);
    FUZZ_EXPECT(first + values.size() <= sizeof(Parameters),
                std::string(table_name) + " keyword " + entry.keyword);
    for (std::size_t b = 0; b < values.size(); ++b) may_change[first + b] = true;
  }

  const auto* old_bytes = reinterpret_cast<const unsigned char*>(&before);
  const auto* new_bytes = reinterpret_cast<const unsigned char*>(&after);
  for (std::size_t offset = 0; offset < sizeof(Parameters); ++offset) {
    if (!layout.outside_title(offset) || may_change[offset]) continue;
    if (old_bytes[offset] != new_bytes[offset])
      broken("a field no occurring keyword names keeps its value",
             std::string(table_name) + " table changed byte " + std::to_string(offset) + " of Parameters");
  }
  if (!title_may_change) FUZZ_EXPECT(after.title == before.title, std::string(table_name) + " table");
  FUZZ_EXPECT(after.title.size() <= 49,
              std::string(table_name) + " title of " + std::to_string(after.title.size()));

  return after;
}

// ---------------------------------------------------------------------------------------------
// Population files

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> split_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) tokens.emplace_back(text.substr(start, i - start));
  }
  return tokens;
}

/// A token that is one whole "%i" integer fitting in 32 bits, by the C library's own conversion.
std::optional<std::int32_t> whole_integer(const std::string& token) {
  if (token.empty() || is_space(token[0])) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 0);
  if (end != token.c_str() + token.size() || errno == ERANGE) return std::nullopt;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

/// Place counts by their defining formulas.
struct Counts {
  std::int64_t households, workplaces, daycares, elementary, middle, high;

  explicit Counts(std::int64_t n)
      : households(n),
        workplaces(2 * n / 25),
        daycares(n / 250 > 10 ? 8 : n / 250),
        elementary(n / 500),
        middle(n / 500),
        high(std::max<std::int64_t>(1, n / 1000)) {}

  std::int64_t level(int l) const {
    const std::int64_t by_level[5] = {0, daycares, elementary, middle, high};
    return by_level[l];
  }
};

/// The level (1 to 4, or 0 for none) and record of a school id.
std::pair<int, std::int64_t> school_of(std::int32_t id) {
  if (id >= 1 && id <= 9) return {1, id};
  if (id >= 10 && id <= 99) return {2, id - 10};
  if (id >= 100 && id <= 999) return {3, id - 100};
  if (id >= 1000 && id <= 9999) return {4, id - 1000};
  return {0, 0};
}

struct Expected {
  bool accepted = false;
  std::int64_t bad_record =
      0;  ///< for a refusal: the record at fault (0 for the household count or an empty file)
  std::int32_t n_households = 0;
  std::vector<std::array<std::int32_t, 9>> records;
};

/// What the population file must give, worked out from the file format and its refusal rules.
Expected expected_population(std::string_view text) {
  Expected e;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark is skipped
  const std::vector<std::string> tokens = split_tokens(text);
  if (tokens.empty()) return e;
  const auto n = whole_integer(tokens[0]);
  if (!n || *n < 0) return e;
  e.n_households = *n;
  const Counts counts(*n);
  for (std::size_t t = 1; t < tokens.size(); t += 9) {
    const std::int64_t record = static_cast<std::int64_t>(e.records.size()) + 1;
    std::array<std::int32_t, 9> v{};
    for (std::size_t c = 0; c < 9; ++c) {
      if (t + c >= tokens.size()) {
        e.bad_record = record;  // cut short
        return e;
      }
      const auto value = whole_integer(tokens[t + c]);
      if (!value) {
        e.bad_record = record;
        return e;
      }
      v[c] = *value;
    }
    const auto [level, school_record] = school_of(v[4]);
    const bool valid = v[1] >= 1 && v[1] <= counts.households && v[2] >= 1 && v[2] <= 6 && v[3] >= 1 &&
                       v[3] <= 9 && v[4] >= 0 &&
                       (level == 0 || (school_record >= 1 && school_record <= counts.level(level))) &&
                       v[5] >= 0 && v[5] <= counts.workplaces;
    if (!valid) {
      e.bad_record = record;
      return e;
    }
    e.records.push_back(v);
  }
  // A household count that the records cannot fill is refused after the records are read.
  const auto persons = static_cast<std::int64_t>(e.records.size());
  e.accepted = persons > 0 && e.n_households <= std::max<std::int64_t>(100'000, 100 * persons);
  return e;
}

constexpr std::uint32_t kSeed = 20240917;

std::string person_text(std::int32_t i) {
  return "person " + std::to_string(i);
}

/// Every record of `lists` holds, in increasing order, exactly the persons that `record_of` maps to it.
template <typename RecordOf>
void expect_lists(const char* what, const PlaceLists& lists, std::int64_t records, const Community& c,
                  RecordOf record_of) {
  FUZZ_EXPECT(lists.offsets.size() == static_cast<std::size_t>(records) + 1, what);
  FUZZ_EXPECT(
      lists.offsets.front() == 0 && static_cast<std::size_t>(lists.offsets.back()) == lists.members.size(),
      what);
  std::vector<std::size_t> next(static_cast<std::size_t>(records), 0);
  for (std::int64_t r = 0; r < records; ++r) {
    FUZZ_EXPECT(lists.offsets[r] <= lists.offsets[r + 1], what);
    next[r] = static_cast<std::size_t>(lists.offsets[r]);
  }
  for (std::int32_t i = 1; i <= c.popsize; ++i) {
    const std::int64_t r = record_of(c.persons[i]);
    if (r < 0) continue;
    FUZZ_EXPECT(r < records, std::string(what) + ": " + person_text(i) + " names a record beyond the list");
    // Persons arrive in file order, so each must be the next member of its record.
    FUZZ_EXPECT(next[r] < static_cast<std::size_t>(lists.offsets[r + 1]) && lists.members[next[r]] == i,
                std::string(what) + ": " + person_text(i) + " missing or out of file order");
    ++next[r];
  }
  for (std::int64_t r = 0; r < records; ++r)
    FUZZ_EXPECT(next[r] == static_cast<std::size_t>(lists.offsets[r + 1]),
                std::string(what) + ": record " + std::to_string(r) + " holds a member that does not belong");
}

template <typename Belongs>
void expect_person_list(const std::string& what, const std::vector<std::int32_t>& list, const Community& c,
                        Belongs belongs) {
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 1; i <= c.popsize; ++i)
    if (belongs(c.persons[i])) expected.push_back(i);
  FUZZ_EXPECT(list == expected, what);
}

void check_accepted(const Community& c, const Expected& e) {
  FUZZ_EXPECT(c.popsize == static_cast<std::int32_t>(e.records.size()), "popsize is the number of records");
  FUZZ_EXPECT(c.persons.size() == e.records.size() + 1, "person table holds index 0 and every person");
  const Counts counts(e.n_households);
  FUZZ_EXPECT(c.counts.n_households == counts.households && c.counts.n_workplaces == counts.workplaces &&
                  c.counts.n_daycares == counts.daycares &&
                  c.counts.n_elementary_schools == counts.elementary &&
                  c.counts.n_middle_schools == counts.middle && c.counts.n_high_schools == counts.high,
              "place counts follow from the number of households");

  static constexpr std::int32_t kFold[7] = {0, 1, 2, 2, 2, 3, 4};
  for (std::int32_t i = 1; i <= c.popsize; ++i) {
    const Person& p = c.persons[i];
    const auto& v = e.records[static_cast<std::size_t>(i - 1)];
    const auto [level, record] = school_of(v[4]);
    const std::string who = person_text(i);
    FUZZ_EXPECT(p.id == v[0] && p.household == v[1] && p.age_group == v[3] &&
                    p.has_school_id == (v[4] != 0) && p.workplace == v[5] &&
                    p.nursing_resident == (v[7] < 0   ? -1
                                           : v[7] > 1 ? 2
                                                      : v[7]) &&
                    p.nursing_worker == (v[8] > 0),
                who + " holds the values of its record");
    FUZZ_EXPECT(p.age_class == kFold[v[2]], who + " age class folded");
    FUZZ_EXPECT(static_cast<int>(p.school_level) == level && (level == 0 || p.school_record == record),
                who + " school decoded");
    FUZZ_EXPECT(p.vaccinated == 0 || p.vaccinated == 1, who + " vaccinated");
    FUZZ_EXPECT(p.initial_infective == 0, who + " no initial infective before the choice");
  }

  // The household lists as one list per household and class, as their accessors give them.
  PlaceLists household_classes;
  FUZZ_EXPECT(c.households.first.size() == static_cast<std::size_t>(e.n_households) + 2, "household starts");
  for (std::int32_t h = 0; h <= e.n_households; ++h)
    for (std::int32_t cls = 1; cls <= 4; ++cls)
      household_classes.offsets.push_back(c.households.class_begin(h, cls));
  household_classes.offsets.push_back(c.households.first.back());
  household_classes.members = c.households.members;
  expect_lists("household lists", household_classes, 4 * (std::int64_t{e.n_households} + 1), c,
               [](const Person& p) { return 4 * std::int64_t{p.household} + p.age_class - 1; });
  for (int level = 1; level <= 4; ++level)
    expect_lists("school lists", c.schools[level], counts.level(level) + 1, c, [level](const Person& p) {
      return static_cast<int>(p.school_level) == level ? std::int64_t{p.school_record} : std::int64_t{-1};
    });
  expect_lists("workplace lists", c.workplaces, counts.workplaces + 1, c, [](const Person& p) {
    return p.workplace != 0 ? std::int64_t{p.workplace} : std::int64_t{-1};
  });
  expect_person_list("nursing residents", c.nursing_residents, c,
                     [](const Person& p) { return p.nursing_resident > 0; });
  expect_person_list("nursing staff", c.nursing_staff, c,
                     [](const Person& p) { return p.nursing_worker > 0; });
  std::int64_t class_total = 0;
  for (int cls = 1; cls <= 4; ++cls) {
    expect_person_list("age-class list " + std::to_string(cls), c.class_members[cls], c,
                       [cls](const Person& p) { return p.age_class == cls; });
    class_total += static_cast<std::int64_t>(c.class_members[cls].size());
  }
  FUZZ_EXPECT(class_total == c.popsize, "every person in one age-class list");
  std::int64_t group_total = 0;
  for (int g = 1; g <= 9; ++g) {
    const auto members =
        std::count_if(e.records.begin(), e.records.end(), [g](const auto& v) { return v[3] == g; });
    FUZZ_EXPECT(c.age_group_size[g] == members, "age group " + std::to_string(g) + " size");
    group_total += c.age_group_size[g];
  }
  FUZZ_EXPECT(group_total == c.popsize, "age group sizes add up to popsize");
}

}  // namespace

void describe_input(std::string_view name) {
  input_name() = name;
}

void check_keyword_file(std::string_view bytes) {
  const std::string text = text_mode(bytes);
  static const auto baseline = baseline_keyword_table();
  static const auto override_table = override_keyword_table();
  const Parameters after_baseline = check_one_table(text, baseline, "baseline");
  check_one_table(text, override_table, "override");
  // The adjustment must cope with whatever the file held.
  Parameters adjusted = after_baseline;
  adjust_parameters(adjusted);
}

void check_population_file(std::string_view bytes, std::int64_t max_households) {
  static const std::string kLabel = "pop.dat";
  const std::string text = text_mode(bytes);
  const Expected expected = expected_population(text);
  if (expected.n_households > max_households) return;
  Parameters params;
  for (int c = 1; c <= 4; ++c) params.vaccination_probability[c] = 0.25f * static_cast<float>(c) - 0.1f;
  RandomSource rng;
  rng.seed(kSeed);
  std::optional<Community> community;
  try {
    community = build_population(text, params, rng, kLabel);
  } catch (const InputError& e) {
    const std::string message = e.what();
    FUZZ_EXPECT(!expected.accepted, "refused a valid file: " + message);
    FUZZ_EXPECT(message.rfind(kLabel + ": ", 0) == 0, "message names the file: " + message);
    FUZZ_EXPECT(message.find('\n') == std::string::npos && message.find('\r') == std::string::npos,
                "message is one line: " + message);
    FUZZ_EXPECT(std::none_of(message.begin(), message.end(),
                             [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F; }),
                "message holds no control character");
    if (expected.bad_record > 0)
      FUZZ_EXPECT(
          message.find("record " + std::to_string(expected.bad_record) + " ") != std::string::npos ||
              message.find("record " + std::to_string(expected.bad_record) + ",") != std::string::npos,
          "message names record " + std::to_string(expected.bad_record) + ": " + message);
    return;
  }
  FUZZ_EXPECT(expected.accepted,
              "accepted a file that must be refused (record " + std::to_string(expected.bad_record) + ")");
  check_accepted(*community, expected);

  RandomSource counted;
  counted.seed(kSeed);
  for (std::int32_t i = 0; i < community->popsize; ++i) counted.next();
  // One vaccination draw per person in file order, whatever the probabilities.
  FUZZ_EXPECT(rng.state() == counted.state(), "one vaccination draw per person");
}

}  // namespace orvane::fuzz
