#pragma once
// What the sweep needs to know of a keyword: its shape, and its value in a record as table text.

#include <span>
#include <string>

#include "config/keyword_table.hpp"

namespace orvane::sweep {

struct KeywordShape {
  bool known = false;
  bool is_title = false;
  bool is_int = false;
  int count = 0;  ///< values after the keyword line
};

/// The shape of the keyword spelt exactly `keyword` in `table`.
KeywordShape keyword_shape(std::span<const KeywordEntry> table, const std::string& keyword);

/// The values of a keyword as text ("0.05", "3 4"), floats in the fewest digits that read back the
/// same; the title without its line end.
std::string value_text(const Parameters& params, std::span<const KeywordEntry> table,
                       const std::string& keyword);

}  // namespace orvane::sweep
