#pragma once
// Charts of one or two runs: gnuplot scripts that carry their own data, and drawing them with gnuplot.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tidy_data.hpp"

namespace orvane::plot {

/// gnuplot is missing or could not draw a chart: the message is one line.
class RenderError : public std::runtime_error {
 public:
  explicit RenderError(const std::string& message) : std::runtime_error(message) {}
};

/// Size of every chart, in pixels (PNG) and in user units of the SVG.
struct ChartSize {
  int width = 1000;
  int height = 600;
};

/// The spread of one value over a run's simulations.
struct Band {
  double mean = 0;
  double min = 0;
  double max = 0;
};

/// Day by day (days 1 to 84), new infections over the simulations; `cumulative`: infections since day 1.
std::vector<Band> infection_bands(const RunReports& run, bool cumulative);

/// Week by week (weeks 1 to 12), the mean over the simulations of the week's hospitalizations and deaths.
struct WeekMeans {
  double hospitalizations = 0;
  double deaths = 0;
};
std::vector<WeekMeans> weekly_means(const RunReports& run);

/// A chart's gnuplot script. Run in the output directory, it draws `name`.png and `name`.svg.
struct Chart {
  std::string name;
  std::string script;
};

/// The five charts: epidemic curve, cumulative infections, weekly hospitalizations and deaths, attack rate by
/// age class, distribution of the overall attack rate. Every run of `runs` appears in each.
std::vector<Chart> chart_scripts(const std::vector<LabeledRun>& runs, ChartSize size);

/// The first executable called `name` in the directories of `path_list` (the syntax of PATH).
std::optional<std::filesystem::path> find_on_path(std::string_view name, std::string_view path_list);

/// Runs `gnuplot` on `chart`.gp in `directory`. Throws RenderError naming the script and gnuplot's message
/// when gnuplot fails or leaves a picture missing.
void render_chart(const std::filesystem::path& gnuplot, const std::filesystem::path& directory,
                  const std::string& chart);

}  // namespace orvane::plot
