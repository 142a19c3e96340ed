#pragma once
// Drawing a tool's charts with gnuplot when it is there: charts are optional, the tables are not.

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::sweep {

/// Draws the charts whose scripts are in `results`: "" when drawn or when gnuplot is missing (one line
/// on standard error, starting with `tool`, says so), else why gnuplot failed. `final_results` is where
/// `results` will be once in place, the directory the messages name.
std::string draw_charts(const std::filesystem::path& results, const std::filesystem::path& final_results,
                        const std::vector<std::string>& charts, const char* tool = "orvane_sweep");

}  // namespace orvane::sweep
