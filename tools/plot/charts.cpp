/*
 * Builds gnuplot scripts for five charts comparing labeled runs: the epidemic curve, cumulative
 * infections, weekly hospitalizations and deaths, attack rate by age class, and the distribution
 * of overall attack rates. Each chart function starts a ScriptWriter header naming the runs and
 * inlines its data as gnuplot data blocks, computed by infection_bands, weekly_means or straight
 * from the reports. It then sets the axes and puts its plot commands between begin_drawing and
 * end_drawing. Runs are coloured by index through run_color, and the bars of several runs are
 * spread around each tick by bar_width and bar_offset.
 */
#include "charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::plot {
namespace {

namespace fs = std::filesystem;

// First run blue, second orange, then a palette that stays apart on screen and in print.
constexpr const char* kPalette[] = {"#1f77b4", "#d95f02", "#1b9e77", "#7570b3", "#e7298a",
                                    "#66a61e", "#e6ab02", "#a6761d", "#666666", "#17becf"};
// Given in class order, and used by age_class_chart as the labels of ticks 1 to kAgeClasses.
constexpr const char* kAgeClassNames[kAgeClasses] = {"preschool 0-4", "school age 5-17", "adults 18-64",
                                                     "older adults 65+"};

/// The runs' shared title; runs with different titles are named one after the other.
std::string common_title(const std::vector<LabeledRun>& runs) {
  // An empty title means the chart shows only what it draws, with no run line.
  std::string title;
  // Many runs, or runs named by their titles, show their titles in the legend already.
  if (runs.size() > 2) return title;
  for (const LabeledRun& run : runs) {
    // One run whose label equals its non-empty title is enough to drop the shared title.
    if (!run.reports.title.empty() && run.label == run.reports.title) return {};
  }
  for (const LabeledRun& run : runs) {
    // Empty titles and a title equal to everything so far are skipped: two runs titled A give "A",
    // while A and B give "A / B".
    if (run.reports.title.empty() || run.reports.title == title) continue;
    title += (title.empty() ? "" : " / ") + run.reports.title;
  }
  return title;
}

/// Title literal: the run's title on the first line, what the chart shows on the second.
std::string chart_title(const std::vector<LabeledRun>& runs, std::string_view what) {
  const std::string title = common_title(runs);
  if (title.empty()) return gnuplot_string(what);
  // gnuplot's "." operator joins the two literals with a newline between them, giving a two-line
  // title.
  return gnuplot_string(title) + " . \"\\n\" . " + gnuplot_string(what);
}

std::string simulations_of(const LabeledRun& run) {
  const std::size_t n = run.reports.simulations.size();
  return std::to_string(n) + (n == 1 ? " simulation" : " simulations");
}

/// The part every script shares: where it comes from, and the loop that draws the PNG and the SVG.
struct ScriptWriter {
  // Holds the whole script; the chart functions write their data and settings into it directly
  // between the header and the drawing.
  std::ostringstream text;
  std::string name;
  ChartSize size;

  ScriptWriter(std::string chart_name, std::string_view what, ChartSize chart_size,
               const std::vector<LabeledRun>& runs)
      : name(std::move(chart_name)), size(chart_size) {
    text << "# " << what << ".\n# Drawn by orvane_plot from the reports of:\n";
    for (const LabeledRun& run : runs) {
      text << "#   " << tools::comment_text(run.label) << ": "
           << tools::comment_text(run.reports.directory.string()) << '\n';
    }
    // The header is written by the constructor, so it always precedes any data block.
    text << "# Run \"gnuplot " << name << ".gp\" in this directory to draw " << name << ".png and " << name
         << ".svg again.\n\n";
  }

  void begin_drawing() { text << drawing_begin(name, size); }

  void end_drawing() { text << drawing_end(); }
};

/// The y range of bars: from zero, with room above the highest bar for the legend (top right); gnuplot cannot
/// scale an all-zero range by itself.
std::string bar_range(double highest) {
  // Leaves 30% headroom above the highest bar: 40 gives [0:52], and an all-zero chart gets [0:1].
  return "set yrange [0:" + number(highest > 0 ? highest * 1.3 : 1) + "]\n";
}

Chart band_chart(const std::vector<LabeledRun>& runs, ChartSize size, bool cumulative) {
  const std::string name = cumulative ? "cumulative-infections" : "epidemic-curve";
  const std::string what = cumulative ? "Cumulative infections since day 1" : "Daily new infections";
  ScriptWriter w(name, what + ": mean over the simulations, band from the fewest to the most", size, runs);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // One data block per run, named $run1, $run2 and so on, which the plot lines below refer to by
    // the same number.
    w.text << "$run" << r + 1 << " << EOD\n# day\tmean\tmin\tmax\n";
    const auto bands = infection_bands(runs[r].reports, cumulative);
    for (std::size_t d = 0; d < bands.size(); ++d) {
      w.text << d + 1 << '\t' << number(bands[d].mean) << '\t' << number(bands[d].min) << '\t'
             << number(bands[d].max) << '\n';
    }
    w.text << "EOD\n";
  }
  w.text << "set title " << chart_title(runs, what) << "\n"
         << "set xlabel \"Day of the simulation\"\n"
         << "set ylabel "
         << gnuplot_string(cumulative ? "Infections since day 1 (persons)"
                                      : "New infections per day (persons)")
         << "\n"
         << "set xrange [1:" << kDaysPerSimulation << "]\nset xtics 7\nset yrange [0:*]\nset grid\n"
         << "set key outside bottom center horizontal\n"
         << "set style fill transparent solid 0.25 noborder\n";
  w.begin_drawing();
  w.text << "  plot ";
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::string data = "$run" + std::to_string(r + 1);
    const std::string label = runs[r].label;
    // Each run draws its min-max band and then its mean line in the same colour; a backslash
    // continues the plot command on the next script line.
    w.text << (r ? ", \\\n       " : "") << data << " using 1:3:4 with filledcurves lc rgb \"" << run_color(r)
           << "\" title " << gnuplot_string(label + ": min-max over " + simulations_of(runs[r]))
           << ", \\\n       " << data << " using 1:2 with lines lw 2 lc rgb \"" << run_color(r) << "\" title "
           << gnuplot_string(label + ": mean");
  }
  w.text << "\n";
  w.end_drawing();
  return {name, w.text.str()};
}

/// Bars side by side around the tick, left to right in the order of the runs, 0.8 wide together.
double bar_width(std::size_t runs) {
  // A single run gets a 0.6 bar, while n runs share 0.8, so four runs are 0.2 each.
  return runs == 1 ? 0.6 : 0.8 / static_cast<double>(runs);
}
double bar_offset(std::size_t run, std::size_t runs) {
  // Centres the group on the tick: run r of n is shifted by (r - (n-1)/2) bar widths, so two runs
  // of width 0.4 sit at -0.2 and +0.2.
  return (static_cast<double>(run) - (static_cast<double>(runs) - 1) / 2) * bar_width(runs);
}

Chart weekly_chart(const std::vector<LabeledRun>& runs, ChartSize size) {
  const std::string name = "weekly-hospitalizations-deaths";
  ScriptWriter w(name, "Hospitalizations and deaths per week: mean over the simulations", size, runs);
  // Columns: week, then the hospitalizations of each run, then the deaths of each run; the column
  // arithmetic in the panels depends on this order.
  w.text << "$weekly << EOD\n# week";
  for (const LabeledRun& run : runs) w.text << '\t' << tools::comment_text(run.label) << "_hospitalizations";
  for (const LabeledRun& run : runs) w.text << '\t' << tools::comment_text(run.label) << "_deaths";
  w.text << '\n';
  std::vector<std::vector<WeekMeans>> means;
  double highest_hospitalizations = 0;
  double highest_deaths = 0;
  for (const LabeledRun& run : runs) means.push_back(weekly_means(run.reports));
  // weekly_means returns kWeeksPerRun entries, so m[week] stays in range.
  for (int week = 0; week < kWeeksPerRun; ++week) {
    w.text << week + 1;
    for (const auto& m : means) {
      w.text << '\t' << number(m[week].hospitalizations);
      highest_hospitalizations = std::max(highest_hospitalizations, m[week].hospitalizations);
    }
    for (const auto& m : means) {
      w.text << '\t' << number(m[week].deaths);
      highest_deaths = std::max(highest_deaths, m[week].deaths);
    }
    w.text << '\n';
  }
  w.text << "EOD\n"
         << "set xrange [0.4:" << kWeeksPerRun << ".6]\nset xtics 1\nset grid ytics\n"
         << "set style fill solid 0.8 border -1\nset boxwidth " << number(bar_width(runs.size())) << "\n"
         << "set key top right\n";
  w.begin_drawing();
  const std::size_t n = runs.size();
  // Two stacked panels read the same data block, and each sets its own y range from its own
  // highest mean.
  w.text << "  set multiplot layout 2,1 title "
         << chart_title(runs, "Hospitalizations and deaths per week, mean over the simulations") << "\n";
  for (int panel = 0; panel < 2; ++panel) {
    const bool deaths = panel == 1;
    // Only the lower, deaths panel carries the x label; unset clears it for the upper panel.
    w.text << "  " << (deaths ? "set xlabel \"Week of the simulation\"" : "unset xlabel") << "\n"
           << "  set ylabel "
           << gnuplot_string(deaths ? "Deaths per week (persons)" : "Hospitalizations per week (persons)")
           << "\n  " << bar_range(deaths ? highest_deaths : highest_hospitalizations) << "  plot ";
    for (std::size_t r = 0; r < n; ++r) {
      // gnuplot columns count from 1 with the week in column 1, so run r's hospitalizations are
      // column 2 + r and its deaths 2 + n + r; for n = 2 and r = 1, deaths are column 5.
      const std::size_t column = 2 + (deaths ? n : 0) + r;
      // A "+" is written only for non-negative offsets, since a negative offset already prints its
      // own minus sign.
      w.text << (r ? ", " : "") << "$weekly using ($1" << (bar_offset(r, n) < 0 ? "" : "+")
             << number(bar_offset(r, n)) << "):" << column << " with boxes lc rgb \"" << run_color(r)
             << "\" title " << gnuplot_string(runs[r].label + " (" + simulations_of(runs[r]) + ")");
    }
    w.text << "\n";
  }
  w.text << "  unset multiplot\n";
  w.end_drawing();
  return {name, w.text.str()};
}

Chart age_class_chart(const std::vector<LabeledRun>& runs, ChartSize size) {
  const std::string name = "attack-rate-by-age-class";
  ScriptWriter w(name, "Attack rate by age class: mean over the simulations", size, runs);
  w.text << "$classes << EOD\n# class";
  for (const LabeledRun& run : runs) w.text << '\t' << tools::comment_text(run.label) << "_percent";
  w.text << '\n';
  double highest = 0;
  for (int c = 0; c < kAgeClasses; ++c) {
    w.text << c + 1;
    for (const LabeledRun& run : runs) {
      // overall is a share, scaled here to percent so that it matches the y label.
      const double percent = 100 * run.reports.age_class_attack[c].overall;
      highest = std::max(highest, percent);
      w.text << '\t' << number(percent);
    }
    w.text << '\n';
  }
  w.text << "EOD\n"
         << "set title " << chart_title(runs, "Attack rate by age class, mean over the simulations") << "\n"
         << "set xlabel \"Age class\"\nset ylabel \"Persons of the class infected (%)\"\n"
         << "set xrange [0.4:" << kAgeClasses << ".6]\nset xtics (";
  for (int c = 0; c < kAgeClasses; ++c)
    w.text << (c ? ", " : "") << gnuplot_string(kAgeClassNames[c]) << ' ' << c + 1;
  w.text << ")\n"
         << bar_range(highest) << "set grid ytics\nset style fill solid 0.8 border -1\n"
         << "set boxwidth " << number(bar_width(runs.size())) << "\nset key top right\n";
  w.begin_drawing();
  w.text << "  plot ";
  const std::size_t n = runs.size();
  for (std::size_t r = 0; r < n; ++r) {
    const std::string x =
        "($1" + std::string(bar_offset(r, n) < 0 ? "" : "+") + number(bar_offset(r, n)) + ")";
    // A second plot of the same columns prints each bar's value with one decimal just above the
    // bar, without a legend entry.
    w.text << (r ? ", \\\n       " : "") << "$classes using " << x << ":" << r + 2 << " with boxes lc rgb \""
           << run_color(r) << "\" title "
           << gnuplot_string(runs[r].label + " (" + simulations_of(runs[r]) + ")")
           << ", \\\n       $classes using " << x << ":" << r + 2 << ":(sprintf(\"%.1f\", $" << r + 2
           << ")) with labels offset 0,0.7 notitle";
  }
  w.text << "\n";
  w.end_drawing();
  return {name, w.text.str()};
}

Chart distribution_chart(const std::vector<LabeledRun>& runs, ChartSize size) {
  const std::string name = "attack-rate-distribution";
  ScriptWriter w(name, "Distribution of the overall attack rate over the simulations", size, runs);
  double highest = 0;
  for (const LabeledRun& run : runs) {
    for (const SimulationReport& s : run.reports.simulations)
      highest = std::max(highest, 100 * s.attack_overall);
  }
  // The narrowest of these bins that keeps the chart to twenty bars or fewer.
  double bin = 10;
  // For example, a highest rate of 37% rules out bins of 1 (38 bars) and takes bins of 2 (19
  // bars); a highest rate of 0 takes bins of 1 and gets one bar.
  for (double candidate : {1.0, 2.0, 5.0, 10.0}) {
    if (std::floor(highest / candidate) + 1 <= 20) {
      bin = candidate;
      break;
    }
  }
  // The +1 gives the highest rate a bin of its own: 37% with bins of 2 makes 19 bins covering 0 to
  // 38.
  const int bins = static_cast<int>(std::floor(highest / bin)) + 1;
  std::vector<std::vector<int>> counts(runs.size(), std::vector<int>(bins, 0));
  int most = 0;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (const SimulationReport& s : runs[r].reports.simulations) {
      // The clamp keeps a rate at the edge of the range inside the first or last bin.
      const int k = std::clamp(static_cast<int>(std::floor(100 * s.attack_overall / bin)), 0, bins - 1);
      most = std::max(most, ++counts[r][k]);
    }
  }
  w.text << "$bins << EOD\n# bin_start_percent\tbin_end_percent";
  for (const LabeledRun& run : runs) w.text << '\t' << tools::comment_text(run.label) << "_simulations";
  w.text << '\n';
  for (int k = 0; k < bins; ++k) {
    // Bin edges go in columns 1 and 2, and run r's counts in column r + 3.
    w.text << number(k * bin) << '\t' << number((k + 1) * bin);
    for (const auto& c : counts) w.text << '\t' << c[k];
    w.text << '\n';
  }
  const std::size_t n = runs.size();
  w.text << "EOD\n"
         << "set title " << chart_title(runs, "Overall attack rate of each simulation") << "\n"
         << "set xlabel \"Persons infected in the simulation (% of the population, bins of " << number(bin)
         << (bin == 1 ? " point" : " points") << ")\"\n"
         << "set ylabel \"Simulations\"\n"
         << "set xrange [0:" << number(bins * bin) << "]\n"
         << "set xtics " << number(bins > 10 ? 2 * bin : bin) << "\n"
         << "set yrange [0:" << std::max(most + 1, static_cast<int>(std::ceil(most * 1.3))) << "]\n"
         << (most <= 10 ? "set ytics 1\n" : "set format y \"%.0f\"\n")
         << "set grid ytics\nset style fill solid 0.8 border -1\nset key top right\n";
  w.begin_drawing();
  w.text << "  plot ";
  for (std::size_t r = 0; r < n; ++r) {
    // The x axis is in percent, so both the offset and the bar width are scaled by the bin size.
    const double offset = bar_offset(r, n) * bin;
    w.text << (r ? ", \\\n       " : "") << "$bins using (($1+$2)/2" << (offset < 0 ? "" : "+")
           << number(offset) << "):" << r + 3 << ":(" << number(bar_width(n) * bin)
           << ") with boxes lc rgb \"" << run_color(r) << "\" title "
           << gnuplot_string(runs[r].label + " (" + simulations_of(runs[r]) + ")");
  }
  w.text << "\n";
  w.end_drawing();
  return {name, w.text.str()};
}

}  // namespace

const char* run_color(std::size_t run) {
  // Colours repeat after the palette: run index 10 gets the first colour again.
  return kPalette[run % std::size(kPalette)];
}

std::vector<Band> infection_bands(const RunReports& run, bool cumulative) {
  // A run without simulations returns these default-constructed bands unchanged.
  std::vector<Band> bands(kDaysPerSimulation);
  if (run.simulations.empty()) return bands;
  std::vector<int> running(run.simulations.size(), 0);
  for (int d = 0; d < kDaysPerSimulation; ++d) {
    Band& band = bands[d];
    // Starting from plus and minus infinity lets the first simulation set both min and max.
    band.min = INFINITY;
    band.max = -INFINITY;
    for (std::size_t s = 0; s < run.simulations.size(); ++s) {
      // Every day index from 0 to kDaysPerSimulation - 1 is read, so each simulation's report must
      // hold that many days.
      const int today = run.simulations[s].days[d].infections.total;
      // Cumulative bands carry a running total for each simulation; otherwise they use the day's
      // count alone.
      running[s] = cumulative ? running[s] + today : today;
      band.mean += running[s];
      band.min = std::min<double>(band.min, running[s]);
      band.max = std::max<double>(band.max, running[s]);
    }
    band.mean /= static_cast<double>(run.simulations.size());
  }
  return bands;
}

std::vector<WeekMeans> weekly_means(const RunReports& run) {
  std::vector<WeekMeans> weeks(kWeeksPerRun);
  if (run.simulations.empty()) return weeks;
  for (const SimulationReport& s : run.simulations) {
    for (int d = 0; d < kDaysPerSimulation; ++d) {
      // Day index d falls in week d / kDaysPerWeek, so with seven-day weeks index 13 is in the
      // second week.
      weeks[d / kDaysPerWeek].hospitalizations += s.days[d].hospitalizations.total;
      weeks[d / kDaysPerWeek].deaths += s.days[d].deaths.total;
    }
  }
  for (WeekMeans& week : weeks) {
    week.hospitalizations /= static_cast<double>(run.simulations.size());
    week.deaths /= static_cast<double>(run.simulations.size());
  }
  return weeks;
}

std::vector<Chart> chart_scripts(const std::vector<LabeledRun>& runs, ChartSize size) {
  // The charts are returned in this fixed order: the two infection curves, then weekly, age-class
  // and distribution charts.
  return {band_chart(runs, size, false), band_chart(runs, size, true), weekly_chart(runs, size),
          age_class_chart(runs, size), distribution_chart(runs, size)};
}

}  // namespace orvane::plot
