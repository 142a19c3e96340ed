#pragma once
// The canonical keyword file of a Parameters record: one "#" line per keyword of a table, each followed
// by its values, written so that the keyword reader gives back the record's values exactly.

#include <string>

#include "config/keyword_table.hpp"
#include "config/parameters.hpp"

namespace orvane {

/// A keyword file that sets every field `file`'s table names to its value in `p`: reading it (as text)
/// into any record gives back exactly those fields (bit for bit), whatever they held before.
/// An empty title is written as no title line, which leaves the title as the reading record has it
/// (empty in a fresh one). Throws std::invalid_argument for a value no keyword file can give: a NaN,
/// a title longer than 49 characters or with a line feed before its end.
std::string write_keyword_file(const Parameters& p, KeywordFile file);

}  // namespace orvane
