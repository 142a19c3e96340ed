#pragma once
// The sweep's results: tidy tables over every simulation and every scenario, paired differences against a
// reference scenario, the daily counts, a dictionary of every column, and the charts that compare the
// scenarios.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "charts.hpp"
#include "run_inputs.hpp"
#include "statistics.hpp"
#include "sweep_output.hpp"

namespace orvane::sweep {

struct ResultOptions {
  double takeoff = 0.01;  ///< a simulation took off when its overall attack rate is at least this
  std::optional<std::string> reference;  ///< the scenario the differences are taken against
  plot::ChartSize size;
  int population = 0;  ///< persons in the town, from pop.dat
};

/// The persons a population file lists: its records of nine numbers after the household count.
int count_population(const std::string& population_file);

struct WrittenResults {
  std::vector<std::string> charts;  ///< the names of the chart scripts written
  /// One line per scenario (and program) whose replicates ran into the next replicate's draws.
  std::vector<std::string> stream_warnings;
};

/// Writes into `results`: simulations.tsv, scenarios.tsv, daily.tsv, runs.tsv, columns.tsv,
/// differences.tsv (with a reference) and the chart scripts, from the complete runs of `runs`.
/// Throws PlanError when a run's files cannot be read.
WrittenResults write_results(const SweepSetup& setup, const BaseInputs& base, const std::vector<Run>& runs,
                             const std::filesystem::path& results, const ResultOptions& options);

}  // namespace orvane::sweep
