#pragma once
// The sweep's results: tidy tables over every simulation and every scenario, the daily counts, and
// the charts that compare the scenarios.

#include <filesystem>
#include <string>
#include <vector>

#include "charts.hpp"
#include "run_inputs.hpp"
#include "sweep_output.hpp"

namespace orvane::sweep {

/// Mean, spread and percentiles (linear between order statistics) of one value over simulations.
struct Summary {
  double mean = 0;
  double sd = 0;  ///< with n - 1; 0 for a single simulation
  double p025 = 0;
  double p50 = 0;
  double p975 = 0;
};
Summary summarize(std::vector<double> values);

/// Writes OUT/results/: simulations.tsv, scenarios.tsv, daily.tsv and the chart scripts, from the
/// complete runs of `runs`. Returns the paths of the chart scripts written.
std::vector<std::string> write_results(const SweepSetup& setup, const BaseInputs& base,
                                       const std::vector<Run>& runs, const std::filesystem::path& results,
                                       plot::ChartSize size);

}  // namespace orvane::sweep
