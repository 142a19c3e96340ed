#pragma once
// What the sweep needs to know of the keyword tables: a keyword's shape, writing a record as a
// keyword file, and the first keyword whose fields differ between two records.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/keyword_reader.hpp"

namespace orvane::sweep {

/// The longest title the programs keep whole.
inline constexpr std::size_t kTitleLength = 49;

struct KeywordShape {
  bool known = false;
  bool is_title = false;
  bool is_int = false;
  int count = 0;  ///< values after the keyword line
};

/// The shape of the keyword spelt exactly `keyword` in `table`.
KeywordShape keyword_shape(std::span<const KeywordEntry> table, const std::string& keyword);

/// A keyword file that reads back to `params`: `base_text` with `changes` (keyword, value text) after
/// it; `override_file` keeps only the keywords the intervention file may hold.
std::string write_keyword_text(const Parameters& params, const std::string& base_text,
                               const std::vector<std::pair<std::string, std::string>>& changes,
                               bool override_file);

/// The first keyword of `table` whose fields differ between `a` and `b`.
std::optional<std::string> differing_keyword(const Parameters& a, const Parameters& b,
                                             std::span<const KeywordEntry> table);

}  // namespace orvane::sweep

namespace orvane::sweep {

/// The value of a one-value keyword as text ("0.05", "14"); the title without its line end.
std::string value_text(const Parameters& params, std::span<const KeywordEntry> table, const std::string& keyword);

}  // namespace orvane::sweep
