#pragma once
// Keyword files: "#" lines name a keyword of a table (as a substring), the keyword's values follow.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/parameters.hpp"
#include "config/text_stream.hpp"

namespace orvane {

/// How a keyword's values are read.
enum class ValueKind { kTitle, kInt, kFloat };

struct KeywordEntry {
  std::string keyword;
  ValueKind kind;
  int count;                    ///< number of values (1 for the title)
  void* (*target)(Parameters&);  ///< where the first value goes; further values follow it
};

/// The table of the parameter file, in the order in which the keywords are tested (129 rows).
std::vector<KeywordEntry> baseline_keyword_table();
/// The table of the intervention override file.
std::vector<KeywordEntry> override_keyword_table();

/// Something in a keyword file that the user probably did not mean; the values read stay as the
/// keyword rules give them.
struct KeywordWarning {
  int line;             ///< from 1, as an editor counts
  std::string message;  ///< what was read, and what it probably should be
};

/// Reads a keyword file (its text as read in text mode) into `params`. Checks nothing: a keyword
/// without readable values keeps its fields. At most one warning per line of input.
void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings = nullptr);
/// The same, reading from a stream (a file read in text mode).
void read_keyword_file(TextStream& in, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings = nullptr);

}  // namespace orvane
