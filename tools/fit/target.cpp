/*
 * Parses a tab-separated target table into a Target and scores simulations against it. read_target
 * checks the header's period kind and count names against count_names, then checks each row's
 * period and cells. simulated_counts uses the same name order to pick one count from each day of a
 * simulation report, summing days into weeks when the target is weekly. distance then compares
 * those series with the observations column by column.
 */
#include "target.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "fit_spec.hpp"
#include "script_text.hpp"

namespace orvane::fit {
namespace {

// An empty line gives one empty cell, and a trailing tab gives a final empty cell: "a\t" yields
// "a" and "".
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

int count_of(const plot::DayRow& row, std::size_t column) {
  // Columns 0 to 2 are the totals; after them come kAgeGroups columns per kind. So column 3 is
  // infections of the first age group, and column 3 + kAgeGroups is hospitalizations of the first
  // group.
  const std::size_t kind = column < 3 ? column : (column - 3) / kAgeGroups;
  const plot::Count& count = kind == 0 ? row.infections : kind == 1 ? row.hospitalizations : row.deaths;
  return column < 3 ? count.total : count.by_age_group[(column - 3) % kAgeGroups];
}

}  // namespace

// The position of a name in this list is the column index that count_of takes, so the order must
// match count_of.
std::vector<std::string> count_names() {
  std::vector<std::string> names = {"infections", "hospitalizations", "deaths"};
  for (const char* kind : {"infections", "hospitalizations", "deaths"}) {
    for (int g = 1; g <= kAgeGroups; ++g) names.push_back(std::string(kind) + "_ag" + std::to_string(g));
  }
  return names;
}

Target read_target(std::string_view text, const std::string& source) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // A carriage return is stripped so that files with CRLF line ends read the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    // A final newline adds no empty line, because the loop stops once start reaches the end.
    start = end + 1;
  }
  auto where = [&](std::size_t line, std::size_t column) {
    return source + " line " + std::to_string(line + 1) + " column " + std::to_string(column + 1);
  };
  if (lines.empty() || lines[0].empty())
    throw FitError(source +
                   " line 1: the header is missing (day or week, then count names, separated by tabs)");
  const std::vector<std::string> header = split_tabs(lines[0]);
  if (header.size() < 2)
    throw FitError(source + " line 1: the header has a single column; columns are separated by tabs");
  Target target;
  if (header[0] != "day" && header[0] != "week")
    throw FitError(where(0, 0) + ": the first column is day or week, not \"" +
                   tools::comment_text(header[0]) + "\"");
  target.weekly = header[0] == "week";
  const std::vector<std::string> names = count_names();
  for (std::size_t c = 1; c < header.size(); ++c) {
    const auto it = std::find(names.begin(), names.end(), header[c]);
    if (it == names.end())
      throw FitError(
          where(0, c) + ": \"" + tools::comment_text(header[c]) +
          "\" is not a count of daily.tsv (infections, hospitalizations, deaths, infections_ag1 ... "
          "deaths_ag9)");
    if (std::find(target.columns.begin(), target.columns.end(), header[c]) != target.columns.end())
      throw FitError(where(0, c) + ": " + header[c] + " is given twice");
    target.columns.push_back(header[c]);
  }
  // One empty series per column is made here, then filled row by row in file order.
  target.observed.assign(target.columns.size(), {});
  const int last = target.weekly ? plot::kDaysPerSimulation / 7 : plot::kDaysPerSimulation;
  std::set<int> seen;
  for (std::size_t l = 1; l < lines.size(); ++l) {
    if (lines[l].empty()) continue;
    const std::vector<std::string> cells = split_tabs(lines[l]);
    if (cells.size() != header.size())
      throw FitError(source + " line " + std::to_string(l + 1) + ": " + std::to_string(cells.size()) +
                     " cells, the header has " + std::to_string(header.size()) +
                     " (columns are separated by tabs)");
    const std::string& period = cells[0];
    // At most three digits keeps atoi in range; "007" reads as 7, while a sign, a space or a
    // fraction is refused.
    const bool digits =
        !period.empty() && period.size() <= 3 && period.find_first_not_of("0123456789") == std::string::npos;
    const int p = digits ? std::atoi(period.c_str()) : 0;
    if (p < 1 || p > last)
      throw FitError(where(l, 0) + ": \"" + tools::comment_text(period) + "\" is not a " + header[0] +
                     " from 1 to " + std::to_string(last));
    // Periods may come in any order, but each only once.
    if (!seen.insert(p).second)
      throw FitError(where(l, 0) + ": " + header[0] + " " + period + " is listed twice");
    target.periods.push_back(p);
    for (std::size_t c = 1; c < cells.size(); ++c) {
      double v = 0;
      char* end = nullptr;
      const std::string& cell = cells[c];
      // The character filter keeps out forms strtod would accept, such as "inf", "nan", hex or
      // leading spaces. When the filter fails, end stays null and the check below refuses the
      // cell.
      if (!cell.empty() && cell.find_first_not_of("0123456789.eE+-") == std::string::npos)
        v = std::strtod(cell.c_str(), &end);
      // "1e400" overflows to infinity and is refused, while "-0" parses to -0.0, which is not
      // below 0 and is kept.
      if (cell.empty() || end == nullptr || *end != '\0' || !std::isfinite(v) || v < 0)
        throw FitError(where(l, c) + " (" + target.columns[c - 1] + "): \"" + tools::comment_text(cell) +
                       "\" is not a count (a number of 0 or more)");
      target.observed[c - 1].push_back(v);
    }
  }
  // A header followed only by blank lines is refused.
  if (target.periods.empty()) throw FitError(source + ": no observations after the header");
  return target;
}

std::vector<double> simulated_counts(const plot::SimulationReport& simulation, const Target& target,
                                     std::size_t column) {
  const std::vector<std::string> names = count_names();
  // The name was validated by read_target, so find lands inside the list.
  const auto kind =
      static_cast<std::size_t>(std::find(names.begin(), names.end(), target.columns[column]) - names.begin());
  std::vector<double> counts;
  for (int p : target.periods) {
    // Week p covers days 7p-6 to 7p, so week 2 is days 8 to 14.
    const int first = target.weekly ? 7 * p - 6 : p;
    const int last = target.weekly ? 7 * p : p;
    double sum = 0;
    for (int day = first; day <= last; ++day) {
      // Days beyond the report's last day add nothing, so a short report gives smaller sums, not
      // an error.
      if (day <= static_cast<int>(simulation.days.size())) sum += count_of(simulation.days[day - 1], kind);
    }
    counts.push_back(sum);
  }
  return counts;
}

double distance(const Target& target, const std::vector<std::vector<double>>& simulated, double reported) {
  double d = 0;
  for (std::size_t c = 0; c < target.columns.size(); ++c) {
    double squares = 0, total = 0;
    for (std::size_t r = 0; r < target.periods.size(); ++r) {
      // The reported share scales the simulated count before the square root. For example,
      // simulated 100, reported 0.25 and observed 16 give sqrt(25) - 4 = 1.
      const double diff = std::sqrt(reported * simulated[c][r]) - std::sqrt(target.observed[c][r]);
      squares += diff * diff;
      total += target.observed[c][r];
    }
    // Dividing by the column's observed total puts large and small columns on a comparable
    // footing; an all-zero column divides by 1.
    d += squares / (total > 0 ? total : 1.0);
  }
  return d;
}

}  // namespace orvane::fit
