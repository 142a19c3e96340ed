#pragma once
// Charts of one or two runs: gnuplot scripts that carry their own data, and drawing them with gnuplot.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gnuplot.hpp"
#include "tidy_data.hpp"

namespace orvane::plot {

/// The colour of the run at `run` (from 0) in every chart; the palette repeats after ten runs.
const char* run_color(std::size_t run);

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

}  // namespace orvane::plot
