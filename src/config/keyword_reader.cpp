#include "config/keyword_reader.hpp"

#include <cstdint>

#include "config/text_stream.hpp"

namespace orvane {
namespace {

constexpr std::size_t kKeywordLineLimit = 69;  // characters after the "#"

}  // namespace

void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params) {
  TextStream in(text);
  std::string line;
  while (!in.at_end()) {
    if (in.get() != '#') continue;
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
    if (match == nullptr) continue;  // a comment
    switch (match->kind) {
      case ValueKind::kTitle: {
        std::string title;
        if (in.read_line(kTitleLimit, title)) match->title(params) = title;
        break;
      }
      case ValueKind::kInt: {
        for (std::int32_t& value : match->ints(params))
          if (!in.scan_int(value)) break;
        break;
      }
      case ValueKind::kFloat: {
        for (float& value : match->floats(params))
          if (!in.scan_float(value)) break;
        break;
      }
    }
  }
}

}  // namespace orvane
