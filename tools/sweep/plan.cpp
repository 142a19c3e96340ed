/*
 * Turns a tab-separated scenarios table into a Plan, parses --vary options, and crosses a plan
 * with those variations into a grid of named scenarios. read_plan splits the text into lines and
 * cells and takes the keyword columns from the first non-blank line. It then pads or refuses each
 * row against that header. expand_plan appends one keyword column per variation and enumerates
 * every combination of values for each base scenario. Both pass their result to check_names before
 * returning it, so their plans have distinct names that is_safe_name accepts; every refusal is a
 * PlanError naming the row.
 */
#include "plan.hpp"

#include <set>

namespace orvane::sweep {
namespace {

// Keeps empty pieces: "a\t\tb" gives three parts with an empty middle, "" gives one empty part,
// and a trailing separator gives a trailing empty part, which read_plan relies on to drop a final
// newline.
std::vector<std::string> split(std::string_view line, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    parts.emplace_back(line.substr(start, end == std::string_view::npos ? line.npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Strips spaces, tabs and carriage returns from both ends; the \r matters because lines are split
// on \n alone, so CRLF files would otherwise keep it. An all-blank string becomes empty.
std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

/// Refuses duplicate scenario names and names that cannot be directories.
void check_names(const Plan& plan) {
  std::set<std::string> seen;
  for (const Scenario& s : plan.scenarios) {
    if (!is_safe_name(s.name)) {
      throw PlanError(s.origin + ", column scenario: \"" + s.name +
                      "\" cannot name a directory (use letters, digits, '.', '_', '-', '=')");
    }
    // insert reports false when the name was already there, so the second row carrying a name is
    // the one reported.
    if (!seen.insert(s.name).second) {
      throw PlanError(s.origin + ", column scenario: \"" + s.name + "\" names two scenarios");
    }
  }
}

}  // namespace

bool is_safe_name(std::string_view name) {
  // Empty names, names over 100 characters and names starting with '.' (which also covers "." and
  // "..") are refused before the characters are checked.
  if (name.empty() || name.size() > 100 || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '=';
    if (!ok) return false;
  }
  return true;
}

Plan read_plan(std::string_view text, const std::string& source) {
  Plan plan;
  std::vector<std::string> lines = split(text, '\n');
  // A text ending in a newline leaves one empty last part from split; only that part is dropped
  // here, and other blank lines are skipped below.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::size_t header = 0;
  while (header < lines.size() && trim(lines[header]).empty()) ++header;
  if (header == lines.size())
    throw PlanError(source + ": no header line (scenario, then one keyword a column)");
  std::vector<std::string> heads = split(lines[header], '\t');
  for (std::string& h : heads) h = std::string(trim(h));
  // A table pasted from a web page or typed in an editor often has spaces where the tabs should be.
  const std::string spaced = " (columns are separated by tabs, not spaces)";
  if (heads[0] != "scenario") {
    // A header typed with spaces, such as "scenario R0 seed", arrives as one head that fails the
    // check above, so the hint about tabs is added.
    const bool spaces_for_tabs = heads.size() == 1 && heads[0].find_first_of(" ") != std::string::npos;
    throw PlanError(source + " line " + std::to_string(header + 1) + ", column 1: the first column must be " +
                    "\"scenario\", not \"" + heads[0] + "\"" + (spaces_for_tabs ? spaced : ""));
  }
  std::set<std::string> seen;
  // Column 0 holds the scenario name; only the keyword heads from column 1 on must be non-empty
  // and distinct.
  for (std::size_t c = 1; c < heads.size(); ++c) {
    if (heads[c].empty()) {
      throw PlanError(source + " line " + std::to_string(header + 1) + ", column " + std::to_string(c + 1) +
                      ": empty column head");
    }
    if (!seen.insert(heads[c]).second) {
      throw PlanError(source + " line " + std::to_string(header + 1) + ", column " + heads[c] +
                      ": the keyword has two columns");
    }
  }
  plan.keywords.assign(heads.begin() + 1, heads.end());
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const std::string origin = source + " line " + std::to_string(i + 1);
    std::vector<std::string> cells = split(lines[i], '\t');
    // A row may be shorter than the header, but never longer.
    if (cells.size() > heads.size()) {
      throw PlanError(origin + ": " + std::to_string(cells.size()) + " cells, but the header has " +
                      std::to_string(heads.size()) + " columns");
    }
    // One cell holding a space under a multi-column header is taken as a row typed with spaces for
    // tabs.
    if (cells.size() == 1 && heads.size() > 1 && trim(cells[0]).find(' ') != std::string_view::npos) {
      throw PlanError(origin + ": one cell \"" + std::string(trim(cells[0])) + "\", but the header has " +
                      std::to_string(heads.size()) + " columns" + spaced);
    }
    // Pads short rows so every Scenario has exactly one cell per keyword: a 3-column header and
    // the row "a\t2" give name "a" and cells {"2", ""}.
    cells.resize(heads.size());
    for (std::string& cell : cells) cell = std::string(trim(cell));
    Scenario scenario{cells[0], std::vector<std::string>(cells.begin() + 1, cells.end()), origin};
    plan.scenarios.push_back(std::move(scenario));
  }
  // A header with no rows below it is refused. Names are checked only after all rows are read.
  if (plan.scenarios.empty()) throw PlanError(source + ": no scenario rows below the header");
  check_names(plan);
  return plan;
}

Variation parse_variation(std::string_view text) {
  const auto equals = text.find('=');
  // Refuses text with no '=', with nothing before it or with nothing after it: "R0=" and "=1,2"
  // both throw.
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == text.size()) {
    throw PlanError("--vary " + std::string(text) + ": write KEYWORD=V1,V2,...");
  }
  Variation v{std::string(trim(text.substr(0, equals))), {}};
  // Each value is trimmed, and an empty one, as in "R0=1,,2", throws.
  for (std::string& value : split(text.substr(equals + 1), ',')) {
    value = std::string(trim(value));
    if (value.empty()) throw PlanError("--vary " + std::string(text) + ": an empty value");
    v.values.push_back(value);
  }
  return v;
}

Plan expand_plan(const Plan& plan, const std::vector<Variation>& variations) {
  Plan out;
  out.keywords = plan.keywords;
  for (const Variation& v : variations) {
    // out.keywords grows as this loop runs, so a variation may repeat neither a plan column nor an
    // earlier variation.
    for (const std::string& k : out.keywords) {
      if (k == v.keyword) throw PlanError("--vary " + v.keyword + ": the keyword is varied twice");
    }
    out.keywords.push_back(v.keyword);
  }
  std::vector<Scenario> bases = plan.scenarios;
  // With no scenario rows, one unnamed base scenario with all cells empty is crossed instead, so
  // the grid alone comes out.
  if (bases.empty()) bases.push_back({"", std::vector<std::string>(plan.keywords.size()), "--vary"});
  for (const Scenario& base : bases) {
    // pick holds, for each variation, the index of its current value, like the digits of a
    // counter.
    std::vector<std::size_t> pick(variations.size(), 0);
    while (true) {
      Scenario s = base;
      std::string suffix;
      for (std::size_t v = 0; v < variations.size(); ++v) {
        const std::string& value = variations[v].values[pick[v]];
        s.cells.push_back(value);
        suffix += (suffix.empty() ? "" : "_") + value;
      }
      // The name is the base name and the values joined by "_": base "low" with R0=2 and seed=7
      // gives "low_2_7"; with no base name it is "2_7".
      if (!variations.empty()) s.name = s.name.empty() ? suffix : s.name + "_" + suffix;
      // With neither rows nor variations, the single scenario is named "base" and all its cells
      // are empty.
      if (s.name.empty()) s.name = "base";
      if (!variations.empty() && base.origin != "--vary") s.origin = base.origin + " with --vary";
      out.scenarios.push_back(std::move(s));
      std::size_t v = variations.size();
      while (v > 0 && ++pick[v - 1] == variations[v - 1].values.size()) pick[--v] = 0;
      if (v == 0) break;
    }
  }
  // Names built from values can still be unsafe, for example a value with a space, or collide, so
  // the grid is checked like a read plan.
  check_names(out);
  return out;
}

}  // namespace orvane::sweep
