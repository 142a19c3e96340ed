#pragma once
// Keyword files: "#" lines name a keyword of a table (as a substring), the keyword's values follow.

#include <span>
#include <string>
#include <string_view>

#include "config/keyword_table.hpp"
#include "config/parameters.hpp"

namespace orvane {

/// Reads a keyword file (its text as read in text mode) into `params`. Checks nothing: a keyword
/// without readable values keeps its fields.
void read_keyword_file(std::string_view text, std::span<const KeywordEntry> table, Parameters& params);

}  // namespace orvane
