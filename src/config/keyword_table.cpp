/*
 * Builds the keyword tables that tie each keyword to fields of Parameters. Each numeric entry
 * holds a Values record whose two function pointers, generated per member by field_values, find
 * the field's numbers in a mutable or const Parameters. numbers() measures the field once on a
 * default Parameters, fixes which elements the keyword covers, and throws std::logic_error on a
 * bad range. The override table is copied from the baseline table, so both keep baseline order,
 * the order in which the reader tests keywords.
 */
#include "config/keyword_table.hpp"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace orvane {
namespace {

/// Every value of a member, or of one cell of a matrix member, as a run of T (const T for a const record).
template <typename T, auto Member, typename Record>
std::span<T> field_values(Record& p, Cell cell) {
  // Three shapes are told apart at compile time: a single number becomes a run of one, and a flat
  // array is the whole array. A nested array is indexed by the cell with at(), which throws
  // std::out_of_range on a bad row or column. The cell is used as given, so keyword "-1-5"
  // addresses row 1, column 5.
  auto& field = p.*Member;
  using Field = std::remove_cvref_t<decltype(field)>;
  if constexpr (std::is_arithmetic_v<Field>) {
    return {&field, 1};
  } else if constexpr (std::is_arithmetic_v<typename Field::value_type>) {
    return field;
  } else {
    auto& at = field.at(static_cast<std::size_t>(cell.row)).at(static_cast<std::size_t>(cell.column));
    if constexpr (std::is_arithmetic_v<std::remove_cvref_t<decltype(at)>>) {
      return {&at, 1};
    } else {
      return at;
    }
  }
}

/// An entry for `count` values of `Member` (all of the member or cell when not given) from element `first`.
template <typename T, auto Member>
KeywordEntry numbers(std::string keyword, Cell cell, std::size_t first, std::optional<std::size_t> count) {
  static_assert(FieldOf<Member, T>, "the keyword's conversion does not match the type of its field");
  // count starts at 0 and is set below once the range is known.
  const Values<T> values{&field_values<T, Member, Parameters>,
                         &field_values<const T, Member, const Parameters>, cell, first, 0};
  // A default Parameters serves only to measure how many elements the field or cell has.
  const Parameters probe;
  const std::size_t available = values.view(probe, cell).size();
  // min keeps the subtraction from wrapping. A 5-element field with no count gives n = 5; first 7
  // of 5 gives 5 - 5 = 0, and n = 0 throws; first 1 with count 9 needs at least 10 elements.
  const std::size_t n = count.value_or(available - std::min(first, available));
  // A wrong index is a fault of the table itself: stop at the first use rather than write elsewhere.
  if (first + n > available || n == 0) throw std::logic_error("keyword table: bad range for " + keyword);
  Values<T> sized = values;
  sized.count = n;
  // Only float and int32_t are instantiated here, so anything not float is an integer keyword.
  constexpr ValueKind kind = std::is_same_v<T, float> ? ValueKind::kFloat : ValueKind::kInt;
  return {std::move(keyword), kind, static_cast<int>(n), sized};
}

template <auto Member>
KeywordEntry ints(std::string keyword, Cell cell = {}) {
  return numbers<std::int32_t, Member>(std::move(keyword), cell, 0, std::nullopt);
}
template <auto Member>
KeywordEntry floats(std::string keyword, Cell cell = {}) {
  return numbers<float, Member>(std::move(keyword), cell, 0, std::nullopt);
}
template <auto Member>
KeywordEntry floats(std::string keyword, std::size_t first, std::size_t count) {
  return numbers<float, Member>(std::move(keyword), {}, first, count);
}

KeywordEntry title(std::string keyword) {
  return {std::move(keyword), ValueKind::kTitle, 1, &Parameters::title};
}

/// Rows 1..5, columns from 5 down to the row: the order of the upper-triangle matrix keywords.
template <typename T, auto Member>
void add_upper_matrix(std::vector<KeywordEntry>& table, const std::string& stem) {
  // Stem "household-contact-rate-" gives 1-5, 1-4, ..., 1-1, then 2-5 ... 2-2, down to 5-5: 15
  // entries per stem.
  for (int i = 1; i <= 5; ++i)
    for (int j = 5; j >= i; --j) {
      const std::string keyword = stem + std::to_string(i) + "-" + std::to_string(j);
      table.push_back(numbers<T, Member>(keyword, {i, j}, 0, std::nullopt));
    }
}

std::vector<KeywordEntry> make_baseline_table() {
  using P = Parameters;
  // The reader takes the first entry in this order whose keyword appears in a "#" line, so "seed",
  // coming first, wins on any line containing it.
  std::vector<KeywordEntry> t = {
      ints<&P::seed>("seed"),
      title("title"),
      ints<&P::simulations>("simulations"),
      floats<&P::latent_period_prob_in_differenet_day>("latent-period-prob-in-differenet-day"),
      floats<&P::infectious_period_prob_in_differenet_day>("infectious-period-prob-in-differenet-day"),
      floats<&P::hospitalization_given_illness>("hospitalization-given-illness", 1, 9),
      floats<&P::death_given_illness>("death-given-illness", 1, 9),
      ints<&P::initial_infectives>("initial-infectives"),
      floats<&P::theta>("theta"),
      floats<&P::phi>("phi"),
      ints<&P::close_schools_length>("close-schools-length"),
      floats<&P::illness_incidence_to_close_schools>("illness-incidence-to-close-schools"),
      floats<&P::send_ill_home_if_ill_person_in_household>("send-ill-home-if-ill-person-in-household"),
      ints<&P::days_before_send_ill_home>("days-before-send-ill-home"),
      floats<&P::send_children_home_if_ill_person_in_household>(
          "send-children-home-if-ill-person-in-household"),
      ints<&P::days_before_send_children_home>("days-before-send-children-home"),
      floats<&P::send_all_hh_home_if_ill_person_in_household>("send-all-hh-home-if-ill-person-in-household"),
      ints<&P::days_before_send_all_hh_home>("days-before-send-all-hh-home"),
      ints<&P::face_masks_intervention>("face-masks-intervention"),
      ints<&P::days_after_symptoms_to_wear>("days-after-symptoms-to-wear"),
      floats<&P::face_masks_compliance>("face-masks-compliance"),
      floats<&P::nursing_home_household_members_reduce_duration>(
          "nursing-home-household-members-reduce-duration"),
      floats<&P::nursing_home_duration_reduction>("nursing-home-duration-reduction"),
      floats<&P::face_mask_effectiveness>("face-mask-effectiveness"),
      floats<&P::withdrawal_fraction_children>("withdrawal-fraction-children"),
      floats<&P::withdrawal_fraction_adults>("withdrawal-fraction-adults"),
      ints<&P::infec_days_before_withdraw>("infec-days-before-withdraw"),
      floats<&P::withdrawn_home_contact_duration_percentage>("withdrawn-home-contact-duration-percentage"),
      floats<&P::show_illness_fraction>("show-illness-fraction"),
      floats<&P::infectiousness_factor_when_not_ill>("infectiousness-factor-when-not-ill"),
      ints<&P::daycare_contact_rate>("daycare-contact-rate"),
      ints<&P::elementary_school_contact_rate>("elementary-school-contact-rate"),
      ints<&P::middle_school_contact_rate>("middle-school-contact-rate"),
      ints<&P::high_school_contact_rate>("high-school-contact-rate"),
      ints<&P::workplace_contact_rate>("workplace-contact-rate"),
      ints<&P::nursing_contact_rate>("nursing-contact-rate"),
      ints<&P::nurs_work_contact_rate>("nurs-work-contact-rate"),
      ints<&P::nurs_fam_contact_rate>("nurs-fam-contact-rate"),
      ints<&P::hosp_fam_contact_rate>("hosp-fam-contact-rate"),
  };
  add_upper_matrix<float, &P::household_contact_rate>(t, "household-contact-rate-");
  add_upper_matrix<std::int32_t, &P::community_contact_rate>(t, "community-contact-rate-");
  // trans-prob is a full 4 by 4 block, rows and columns 1 to 4.
  for (int i = 1; i <= 4; ++i)
    for (int j = 1; j <= 4; ++j)
      t.push_back(
          floats<&P::trans_prob>("trans-prob-" + std::to_string(i) + "-" + std::to_string(j), {i, j}));
  for (KeywordEntry& e : std::vector<KeywordEntry>{
           ints<&P::daycare_duration>("daycare-duration"),
           ints<&P::elementary_school_duration>("elementary-school-duration"),
           ints<&P::middle_school_duration>("middle-school-duration"),
           ints<&P::high_school_duration>("high-school-duration"),
           ints<&P::workplace_duration>("workplace-duration"),
           ints<&P::nursing_duration>("nursing-duration"),
           ints<&P::nurs_work_duration>("nurs-work-duration"),
           ints<&P::nurs_fam_duration>("nurs-fam-duration"),
           ints<&P::hosp_fam_duration>("hosp-fam-duration"),
       })
    t.push_back(std::move(e));
  add_upper_matrix<std::int32_t, &P::household_duration>(t, "household-duration-");
  add_upper_matrix<std::int32_t, &P::community_duration>(t, "community-duration-");
  // Keyword c sets only element c of the array, so elements 1 to 5 are used.
  for (std::size_t c = 1; c <= 5; ++c)
    t.push_back(floats<&P::vaccination_probability>("vaccination-probability-" + std::to_string(c), c, 1));
  // 39 single entries, 30 upper-triangle contact rates, 16 transmission probabilities, 9
  // durations, 30 upper-triangle durations and 5 vaccination entries make 129.
  return t;
}

/// The keywords of the parameter file that the intervention file may change.
constexpr std::array<std::string_view, 11> kInterventionKeywords = {
    "title",
    "close-schools-length",
    "illness-incidence-to-close-schools",
    "send-ill-home-if-ill-person-in-household",
    "days-before-send-ill-home",
    "send-all-hh-home-if-ill-person-in-household",
    "days-before-send-all-hh-home",
    "vaccination-probability-1",
    "vaccination-probability-2",
    "vaccination-probability-3",
    "vaccination-probability-4",
};

/// The rows of the baseline table that the intervention file may change, in the baseline's order.
std::vector<KeywordEntry> make_override_table() {
  // Entries are copied from the baseline and matched by exact keyword, so the override table keeps
  // baseline order, not the order of kInterventionKeywords.
  std::vector<KeywordEntry> t;
  for (const KeywordEntry& e : baseline_keyword_table())
    if (std::ranges::find(kInterventionKeywords, e.keyword) != kInterventionKeywords.end()) t.push_back(e);
  // A listed name that no baseline keyword equals leaves t short, such as 10 of 11, and throws.
  if (t.size() != kInterventionKeywords.size())
    throw std::logic_error("keyword table: unknown intervention keyword");
  return t;
}

template <typename T>
bool same_bits(std::span<const T> a, std::span<const T> b) {
  // Both int32_t and float are four bytes, so values are compared by their bits: two NaNs with the
  // same bits are equal, 0.0 and -0.0 differ, and runs of different lengths are unequal.
  return std::ranges::equal(
      a, b, [](T x, T y) { return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y); });
}

}  // namespace

std::span<const KeywordEntry> baseline_keyword_table() {
  // The table is built on the first call; if building throws, that caller gets the exception and
  // the next call tries again, as for any static local.
  static const std::vector<KeywordEntry> table = make_baseline_table();
  return table;
}

std::span<const KeywordEntry> override_keyword_table() {
  // The first call also builds the baseline table.
  static const std::vector<KeywordEntry> table = make_override_table();
  return table;
}

std::span<const KeywordEntry> keyword_table(KeywordFile file) {
  return file == KeywordFile::kBaseline ? baseline_keyword_table() : override_keyword_table();
}

const KeywordEntry* find_keyword(std::span<const KeywordEntry> table, std::string_view keyword) {
  // This is an exact match, unlike the reader's substring search.
  const auto it = std::ranges::find(table, keyword, &KeywordEntry::keyword);
  return it == table.end() ? nullptr : &*it;
}

std::optional<std::string> first_difference(const Parameters& a, const Parameters& b,
                                            std::span<const KeywordEntry> table) {
  for (const KeywordEntry& e : table) {
    // Entries are checked in table order, so the answer is the earliest keyword that differs.
    const bool same = e.kind == ValueKind::kTitle ? e.title(a) == e.title(b)
                      : e.kind == ValueKind::kInt ? same_bits(e.ints(a), e.ints(b))
                                                  : same_bits(e.floats(a), e.floats(b));
    if (!same) return e.keyword;
  }
  return std::nullopt;
}

}  // namespace orvane
