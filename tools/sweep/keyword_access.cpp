#include "keyword_access.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane::sweep {

KeywordShape keyword_shape(std::span<const KeywordEntry> table, const std::string& keyword) {
  for (const KeywordEntry& e : table) {
    if (e.keyword == keyword) return {true, e.kind == ValueKind::kTitle, e.kind == ValueKind::kInt, e.count};
  }
  return {};
}

std::string write_keyword_text(const Parameters&, const std::string& base_text,
                               const std::vector<std::pair<std::string, std::string>>& changes,
                               bool override_file) {
  const std::vector<KeywordEntry> table = override_file ? override_keyword_table() : baseline_keyword_table();
  std::string text = base_text;
  if (!text.empty() && text.back() != '\n') text += '\n';
  for (const auto& [keyword, value] : changes) {
    if (keyword_shape(table, keyword).known) text += "#" + keyword + "\n" + value + "\n";
  }
  return text;
}

std::optional<std::string> differing_keyword(const Parameters& a, const Parameters& b,
                                             std::span<const KeywordEntry> table) {
  for (const KeywordEntry& e : table) {
    Parameters& pa = const_cast<Parameters&>(a);
    Parameters& pb = const_cast<Parameters&>(b);
    bool same = true;
    if (e.kind == ValueKind::kTitle) {
      same = *static_cast<std::string*>(e.target(pa)) == *static_cast<std::string*>(e.target(pb));
    } else {
      const std::size_t size = e.count * (e.kind == ValueKind::kInt ? sizeof(std::int32_t) : sizeof(float));
      same = std::memcmp(e.target(pa), e.target(pb), size) == 0;
    }
    if (!same) return e.keyword;
  }
  return std::nullopt;
}

}  // namespace orvane::sweep

namespace orvane::sweep {

std::string value_text(const Parameters& params, std::span<const KeywordEntry> table, const std::string& keyword) {
  Parameters& p = const_cast<Parameters&>(params);
  for (const KeywordEntry& e : table) {
    if (e.keyword != keyword) continue;
    if (e.kind == ValueKind::kTitle) {
      std::string title = *static_cast<std::string*>(e.target(p));
      while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
      return title;
    }
    std::string text;
    for (int i = 0; i < e.count; ++i) {
      char value[32];
      if (e.kind == ValueKind::kInt) {
        std::snprintf(value, sizeof value, "%d", static_cast<std::int32_t*>(e.target(p))[i]);
      } else {
        // The shortest text that reads back to the same float.
        const float f = static_cast<float*>(e.target(p))[i];
        for (int digits = 6; digits <= 9; ++digits) {
          std::snprintf(value, sizeof value, "%.*g", digits, static_cast<double>(f));
          if (std::strtof(value, nullptr) == f) break;
        }
      }
      if (i > 0) text += ' ';
      text.append(value);
    }
    return text;
  }
  return {};
}

}  // namespace orvane::sweep
