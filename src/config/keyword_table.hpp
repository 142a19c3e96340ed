#pragma once
// The keyword tables: which fields of Parameters each keyword of a keyword file sets, in the order in
// which a "#" line is tested against the keywords.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "config/parameters.hpp"

namespace orvane {

/// The characters of its line that a title keeps.
inline constexpr std::size_t kTitleLimit = 49;

/// How a keyword's values are read.
enum class ValueKind { kTitle, kInt, kFloat };

/// The number type a field is made of: the field itself, or the elements of its (nested) arrays.
template <typename T>
struct ScalarOf {
  using type = T;
};
template <typename T, std::size_t N>
struct ScalarOf<std::array<T, N>> {
  using type = typename ScalarOf<T>::type;
};

template <typename Member>
struct MemberTraits;
template <typename Field>
struct MemberTraits<Field Parameters::*> {
  using field = Field;
};

/// A member of Parameters made of numbers of type T: the table checks every target against its
/// conversion with this, so an int keyword cannot point at a float field or the other way round.
template <auto Member, typename T>
concept FieldOf = std::same_as<typename ScalarOf<typename MemberTraits<decltype(Member)>::field>::type, T>;

/// Row and column of a matrix member (unused for other members).
struct Cell {
  int row = 0;
  int column = 0;
};

/// Where the numbers of a keyword go: `count` consecutive values of type T, from element `first` of a
/// member, or of the cell `cell` of a matrix member.
template <typename T>
struct Values {
  std::span<T> (*locate)(Parameters&, Cell);
  std::span<const T> (*view)(const Parameters&, Cell);
  Cell cell;
  std::size_t first;
  std::size_t count;

  std::span<T> in(Parameters& p) const { return locate(p, cell).subspan(first, count); }
  std::span<const T> in(const Parameters& p) const { return view(p, cell).subspan(first, count); }
};

struct KeywordEntry {
  std::string keyword;
  ValueKind kind;
  int count;  ///< number of values (1 for the title)
  std::variant<std::string Parameters::*, Values<std::int32_t>, Values<float>> target;

  /// The field of a title keyword.
  std::string& title(Parameters& p) const { return p.*std::get<std::string Parameters::*>(target); }
  const std::string& title(const Parameters& p) const {
    return p.*std::get<std::string Parameters::*>(target);
  }
  /// The fields of an integer keyword (empty for other kinds).
  std::span<std::int32_t> ints(Parameters& p) const { return values<std::int32_t>(p); }
  std::span<const std::int32_t> ints(const Parameters& p) const { return values<std::int32_t>(p); }
  /// The fields of a float keyword (empty for other kinds).
  std::span<float> floats(Parameters& p) const { return values<float>(p); }
  std::span<const float> floats(const Parameters& p) const { return values<float>(p); }

 private:
  template <typename T, typename Record>
  std::span<std::conditional_t<std::is_const_v<Record>, const T, T>> values(Record& p) const {
    const auto* v = std::get_if<Values<T>>(&target);
    if (v == nullptr) return {};
    return v->in(p);
  }
};

/// The two keyword files a program reads.
enum class KeywordFile { kBaseline, kIntervention };

/// The table of `file`, in matching order.
std::span<const KeywordEntry> keyword_table(KeywordFile file);
/// The table of the parameter file (129 keywords).
std::span<const KeywordEntry> baseline_keyword_table();
/// The table of the intervention override file: the keywords of the parameter file it may change.
std::span<const KeywordEntry> override_keyword_table();

/// The entry whose keyword is exactly `keyword`, or nullptr.
const KeywordEntry* find_keyword(std::span<const KeywordEntry> table, std::string_view keyword);

/// The first keyword of `table` whose fields differ bit for bit between a and b; nullopt when none does.
std::optional<std::string> first_difference(const Parameters& a, const Parameters& b,
                                            std::span<const KeywordEntry> table);

}  // namespace orvane
