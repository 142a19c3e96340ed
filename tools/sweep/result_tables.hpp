#pragma once
// The sweep's tables, one function a file of results/: every simulation, every scenario, the paired
// differences, every run, the daily counts, and the dictionary of their columns.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result_groups.hpp"
#include "statistics.hpp"

namespace orvane::sweep {

/// simulations.tsv: one row per scenario, replicate and simulation.
std::string simulations_table(const SweepSetup& setup, const BaseInputs& base,
                              const std::vector<Group>& groups, double takeoff);

/// scenarios.tsv: one row per scenario (and program), every outcome summarised with its intervals.
std::string scenarios_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Group>& groups,
                            double takeoff);

/// differences.tsv: every other scenario minus `reference`, paired by replicate and simulation; the attack
/// rate's differences (in percentage points) go to `attack` for the chart.
std::string differences_table(const SweepSetup& setup, const std::vector<Group>& groups,
                              std::size_t reference,
                              std::vector<std::pair<std::string, std::optional<MeanInterval>>>& attack);

/// columns.tsv: every column of every table, its unit and what it means.
std::string columns_table(const SweepSetup& setup, bool differences);

/// daily.tsv: the daily counts of every run, with the scenario, program and replicate for joins.
std::string daily_table(const SweepSetup& setup, const std::vector<Group>& groups);

/// runs.tsv: every run, whatever became of it, with its generator steps and its replicate's room.
std::string runs_table(const SweepSetup& setup, const BaseInputs& base, const std::vector<Run>& runs);

/// One line for each scenario (and program) of which a replicate took more steps than its room: its last
/// draws are the next replicate's first, so the two are not independent.
std::vector<std::string> stream_warnings(const SweepSetup& setup, const std::vector<Run>& runs);

}  // namespace orvane::sweep
