/*
 * Looks a keyword up with find_keyword and reports its shape or its values as text; an unknown
 * keyword gives a shape with known false, or empty text.
 */
#include "keyword_access.hpp"

#include <cstdio>
#include <cstdlib>

namespace orvane::sweep {

KeywordShape keyword_shape(std::span<const KeywordEntry> table, const std::string& keyword) {
  const KeywordEntry* e = find_keyword(table, keyword);
  if (e == nullptr) return {};
  return {true, e->kind == ValueKind::kTitle, e->kind == ValueKind::kInt, e->count};
}

std::string value_text(const Parameters& params, std::span<const KeywordEntry> table,
                       const std::string& keyword) {
  const KeywordEntry* e = find_keyword(table, keyword);
  if (e == nullptr) return {};
  if (e->kind == ValueKind::kTitle) {
    std::string title = e->title(params);
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
  }
  std::string text;
  char value[32];
  for (std::int32_t v : e->ints(params)) {
    std::snprintf(value, sizeof value, "%d", v);
    if (!text.empty()) text += ' ';
    text.append(value);
  }
  for (float f : e->floats(params)) {
    // Takes the fewest digits from 6 to 9 that strtof reads back to the same float, e.g. 0.05f at
    // 6; a NaN never compares equal, so it ends at 9.
    for (int digits = 6; digits <= 9; ++digits) {
      std::snprintf(value, sizeof value, "%.*g", digits, static_cast<double>(f));
      if (std::strtof(value, nullptr) == f) break;
    }
    if (!text.empty()) text += ' ';
    text.append(value);
  }
  return text;
}

}  // namespace orvane::sweep
