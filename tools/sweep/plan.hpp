#pragma once
// A sweep's plan: named scenarios, each giving some keywords a value; everything else comes from the
// base directory.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::sweep {

/// A plan that cannot be used: one line naming the row and the column.
class PlanError : public std::runtime_error {
 public:
  explicit PlanError(const std::string& message) : std::runtime_error(message) {}
};

struct Scenario {
  std::string name;
  std::vector<std::string> cells;  ///< one per keyword column; empty keeps the base value
  std::string origin;              ///< "plan.tsv line 4" or "--vary", for messages
};

struct Plan {
  std::vector<std::string> keywords;  ///< the column heads after "scenario"
  std::vector<Scenario> scenarios;
};

/// Reads a tab-separated scenarios table: a header line starting with "scenario", then one row per
/// scenario. `source` names the file in messages.
Plan read_plan(std::string_view text, const std::string& source);

/// One --vary option: a keyword and its values.
struct Variation {
  std::string keyword;
  std::vector<std::string> values;
};

/// Parses "KEYWORD=V1,V2,...".
Variation parse_variation(std::string_view text);

/// Every scenario of `plan` crossed with every combination of the variations (the first varies
/// slowest). The new scenarios are named after their values, joined by "_". With no plan, the grid
/// alone; with neither, one scenario "base" that changes nothing.
Plan expand_plan(const Plan& plan, const std::vector<Variation>& variations);

/// Whether `name` can name a run directory: letters, digits, '.', '_', '-', '=', not starting with '.'.
bool is_safe_name(std::string_view name);

}  // namespace orvane::sweep
