// The example's keyword files say what they mean to the keyword reader: every "#" line is exactly
// the keyword it intends (a note naming a keyword would silently become that keyword), every value
// is a plain number where the reader expects it, and the parameter file sets every keyword once.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "config/keyword_reader.hpp"

namespace orvane {
namespace {

std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

/// Checks the layout of one keyword file and counts how often each keyword occurs in `seen`.
void check_layout(const std::string& file, std::span<const KeywordEntry> table,
                  std::map<std::string, int>& seen) {
  // Decimal only: a leading 0 would be read as octal, 0x as hexadecimal.
  static const std::regex integer("-?(0|[1-9][0-9]*)");
  static const std::regex decimal("-?[0-9]+(\\.[0-9]+)?");
  const std::vector<std::string> lines = read_lines(std::string(ORVANE_EXAMPLE_DIR) + "/" + file);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    SCOPED_TRACE(file + " line " + std::to_string(n + 1) + ": " + line);
    if (line.empty() || line[0] != '#') {
      EXPECT_EQ(line.find('#'), std::string::npos) << "a '#' inside a note starts a keyword line";
      continue;
    }
    const std::string text = line.substr(1);
    const KeywordEntry* match = nullptr;
    for (const KeywordEntry& entry : table) {
      if (text.find(entry.keyword) != std::string::npos) {
        match = &entry;
        break;
      }
    }
    ASSERT_NE(match, nullptr) << "a '#' line naming no keyword";
    ASSERT_EQ(text, match->keyword) << "the line is read as \"" << match->keyword << "\"";
    ++seen[match->keyword];

    if (match->kind == ValueKind::kTitle) {
      ASSERT_LT(n + 1, lines.size());
      EXPECT_FALSE(lines[n + 1].empty());
      EXPECT_LE(lines[n + 1].size(), 48u) << "a longer title is cut";
      continue;
    }
    int found = 0;
    for (std::size_t v = n + 1; v < lines.size() && found < match->count; ++v) {
      ASSERT_NE(lines[v].rfind('#', 0), 0u) << match->keyword << " has only " << found << " values";
      std::istringstream tokens(lines[v]);
      for (std::string token; found < match->count && tokens >> token; ++found) {
        EXPECT_TRUE(std::regex_match(token, match->kind == ValueKind::kInt ? integer : decimal))
            << match->keyword << " value \"" << token << "\"";
      }
    }
    EXPECT_EQ(found, match->count) << match->keyword;
  }
}

TEST(ExampleFiles, ParameterFileSetsEveryKeywordOnce) {
  const std::span<const KeywordEntry> table = baseline_keyword_table();
  std::map<std::string, int> seen;
  check_layout("baseline.txt", table, seen);
  for (const KeywordEntry& entry : table) {
    EXPECT_EQ(seen.count(entry.keyword) ? seen.at(entry.keyword) : 0, 1) << entry.keyword;
  }
}

TEST(ExampleFiles, InterventionFileNamesEachKeywordAtMostOnce) {
  std::map<std::string, int> seen;
  check_layout("intervention.txt", override_keyword_table(), seen);
  for (const auto& [keyword, count] : seen) EXPECT_EQ(count, 1) << keyword;
  EXPECT_GE(seen.size(), 5u);
}

}  // namespace
}  // namespace orvane
