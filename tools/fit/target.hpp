#pragma once
// The observations a fit compares its simulations with: a tab-separated table of daily or weekly counts,
// and the distance between a simulation and it.

#include <string>
#include <string_view>
#include <vector>

#include "run_reports.hpp"

namespace orvane::fit {

struct Target {
  bool weekly = false;                        ///< periods are weeks (w: days 7w-6 to 7w), else days
  std::vector<int> periods;                   ///< the day or week of each row, in file order
  std::vector<std::string> columns;           ///< count names of daily.tsv
  std::vector<std::vector<double>> observed;  ///< [column][row]
};

/// The count names a target may use: infections, hospitalizations, deaths, then each by age group
/// (infections_ag1 ... deaths_ag9).
std::vector<std::string> count_names();

/// Reads a target table. `source` names the file in messages, which give the line and the column.
/// Throws FitError.
Target read_target(std::string_view text, const std::string& source);

/// The simulated counts of `column` over the target's periods (weeks summed from their days).
std::vector<double> simulated_counts(const plot::SimulationReport& simulation, const Target& target,
                                     std::size_t column);

/// The distance of a simulation, its counts multiplied by `reported`, to the observations: over the
/// columns, the sum of squared differences of square roots of counts divided by the column's observed
/// total (1 when that is 0).
double distance(const Target& target, const std::vector<std::vector<double>>& simulated, double reported);

}  // namespace orvane::fit
