#pragma once
// Tidy tables of one or two runs, for R, pandas or a spreadsheet: one observation per row, a header line.

#include <ostream>
#include <string>
#include <vector>

#include "run_reports.hpp"

namespace orvane::plot {

/// A run with the name it goes by in the tables and charts ("baseline", "intervention").
struct LabeledRun {
  std::string label;
  RunReports reports;
};

/// One row per run, simulation and day: the day's new infections, hospitalizations and deaths, then the
/// nine age-group columns of each.
void write_daily_table(std::ostream& out, const std::vector<LabeledRun>& runs);

/// One row per run and simulation: the totals, the three attack rates, the run length and whether the
/// schools closed ("yes", "no", or "NA" where the reports do not say).
void write_simulation_table(std::ostream& out, const std::vector<LabeledRun>& runs);

}  // namespace orvane::plot
