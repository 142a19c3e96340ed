#pragma once
// Keyword files: "#" lines name a keyword of a table (as a substring), the keyword's values follow.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/keyword_table.hpp"
#include "config/parameters.hpp"
#include "config/text_stream.hpp"

namespace orvane {

/// Something in a keyword file that the user probably did not mean; the values read stay as the
/// keyword rules give them.
struct KeywordWarning {
  int line;             ///< from 1, as an editor counts
  std::string message;  ///< what was read, and what it probably should be
};

/// Reads a keyword file (its text as read in text mode) into `params`. Checks nothing: a keyword
/// without readable values keeps its fields. At most one warning per line of input and a few of
/// each kind; one last warning of a kind counts those not listed.
void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings = nullptr);
/// The same, reading from a stream (a file read in text mode).
void read_keyword_file(TextStream& in, std::span<const KeywordEntry> table, Parameters& params,
                       std::vector<KeywordWarning>* warnings = nullptr);

}  // namespace orvane
