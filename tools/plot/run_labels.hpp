#pragma once
// The name each run goes by in the tables and charts of orvane_plot.

#include <string>
#include <vector>

#include "tidy_data.hpp"

namespace orvane::plot {

/// Names the runs: by `chosen` when given (one per run, in order); else "baseline" and "intervention"
/// when the runs are one of each (or a single run); else by title, and where titles are missing or
/// repeat by the shortest trailing part of the directory path that no other run shares. Control
/// characters become spaces, so that no name breaks a table's row.
void label_runs(std::vector<LabeledRun>& runs, const std::vector<std::string>& chosen = {});

}  // namespace orvane::plot
