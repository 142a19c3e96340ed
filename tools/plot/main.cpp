// orvane_plot: tidy tables and charts from the report files of one run, of a baseline and an intervention
// run, or of any number of runs of one population.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "charts.hpp"
#include "run_reports.hpp"
#include "tidy_data.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::plot;

constexpr int kRefused = 1;
constexpr int kUsage = 2;

const char* const kUsageText =
    "usage: orvane_plot --out DIR [--size WIDTHxHEIGHT] [--data-only] RUN_DIR [RUN_DIR]...\n"
    "\n"
    "Reads the report files that orvane_bas or orvane_itv left in RUN_DIR and writes into DIR:\n"
    "  daily.tsv        one row per run, simulation and day: new infections, hospitalizations,\n"
    "                   deaths, and each of them by age group (columns ..._ag1 to ..._ag9)\n"
    "  simulations.tsv  one row per run and simulation: totals, attack rates (unvaccinated,\n"
    "                   vaccinated, overall), days, school closing (yes, no, NA when unknown)\n"
    "  epidemic-curve, cumulative-infections, weekly-hospitalizations-deaths,\n"
    "  attack-rate-by-age-class, attack-rate-distribution:\n"
    "                   each as a gnuplot script (.gp) and the chart it draws (.png and .svg)\n"
    "With two run directories the first is drawn as the baseline, the second as the intervention;\n"
    "with more, each run is labelled by its title (by its directory when titles repeat). All runs\n"
    "must be of one population (the same number of persons, the same Orvane/pop.dat where kept).\n"
    "Prints the path of every file written, one per line.\n"
    "\n"
    "options:\n"
    "  --out DIR        where to write (created if missing; files of the same names are replaced)\n"
    "  --size WxH       chart size in pixels, 200 to 10000 each (default 1000x600)\n"
    "  --data-only      write the tables and the scripts, do not run gnuplot\n"
    "  -h, --help       show this text\n"
    "\n"
    "Charts need gnuplot (with the pngcairo and svg terminals) on PATH; without it the tables and\n"
    "scripts are written, one line says that no chart was drawn, and the exit status is 0.\n"
    "Exit status: 0 done; 1 a run directory could not be read, a file could not be written or gnuplot\n"
    "failed; 2 wrong command line.\n";

int usage_error(const std::string& problem) {
  std::cerr << "orvane_plot: " << problem << " (see orvane_plot --help)\n";
  return kUsage;
}

int refuse(const std::string& problem) {
  std::cerr << "orvane_plot: " << problem << '\n';
  return kRefused;
}

bool parse_size(const std::string& text, ChartSize& size) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    std::size_t used_w = 0;
    std::size_t used_h = 0;
    const std::string w = text.substr(0, x);
    const std::string h = text.substr(x + 1);
    const int width = std::stoi(w, &used_w);
    const int height = std::stoi(h, &used_h);
    if (used_w != w.size() || used_h != h.size()) return false;
    if (width < 200 || width > 10000 || height < 200 || height > 10000) return false;
    size = {width, height};
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

/// Writes `path` through `write`; false when the file cannot be written completely.
template <typename Write>
bool write_file(const fs::path& path, Write write) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  write(out);
  out.close();
  return !out.fail();
}

/// Empty when the runs can be compared; otherwise one line saying why not.
std::string comparability_problem(const std::vector<LabeledRun>& runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const RunReports& a = runs[j].reports;
      const RunReports& b = runs[i].reports;
      std::error_code ec;
      if (fs::equivalent(a.directory, b.directory, ec)) {
        return a.directory.string() + " and " + b.directory.string() +
               " are the same run directory; give each run once";
      }
      if (a.persons != b.persons) {
        return "runs of different populations: " + a.directory.string() + " has " +
               std::to_string(a.persons) + " persons, " + b.directory.string() + " has " +
               std::to_string(b.persons);
      }
      if (!a.population_signature.empty() && !b.population_signature.empty() &&
          a.population_signature != b.population_signature) {
        return "runs of different populations: " + (a.directory / "Orvane" / "pop.dat").string() + " and " +
               (b.directory / "Orvane" / "pop.dat").string() + " differ";
      }
    }
  }
  return {};
}

/// One run: the program's name. Two: baseline and intervention. More: their titles, or their directories
/// where titles are missing or repeat. Tabs would break the tables' columns.
void label_runs(std::vector<LabeledRun>& runs) {
  if (runs.size() == 1) {
    runs[0].label = variant_name(runs[0].reports.variant);
    return;
  }
  if (runs.size() == 2) {
    runs[0].label = "baseline";
    runs[1].label = "intervention";
    return;
  }
  for (LabeledRun& run : runs) {
    bool unique = !run.reports.title.empty();
    for (const LabeledRun& other : runs) {
      if (&other != &run && other.reports.title == run.reports.title) unique = false;
    }
    run.label = unique ? run.reports.title : run.reports.directory.lexically_normal().string();
    std::replace(run.label.begin(), run.label.end(), '\t', ' ');
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  fs::path out_dir;
  ChartSize size;
  bool data_only = false;
  std::vector<fs::path> run_dirs;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsageText;
      return 0;
    } else if (arg == "--out" || arg == "--size") {
      if (i + 1 == args.size()) return usage_error(arg + " needs a value");
      const std::string& value = args[++i];
      if (arg == "--out") {
        out_dir = value;
      } else if (!parse_size(value, size)) {
        return usage_error("--size takes WIDTHxHEIGHT, each 200 to 10000, not \"" + value + "\"");
      }
    } else if (arg == "--data-only") {
      data_only = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + arg);
    } else {
      run_dirs.emplace_back(arg);
    }
  }
  if (out_dir.empty()) return usage_error("--out DIR is missing");
  if (run_dirs.empty()) return usage_error("give at least one run directory");

  std::vector<LabeledRun> runs;
  try {
    for (const fs::path& dir : run_dirs) runs.push_back({"", read_run(dir)});
  } catch (const ReportError& e) {
    return refuse(e.what());
  }
  if (const std::string problem = comparability_problem(runs); !problem.empty()) return refuse(problem);
  label_runs(runs);
  if (runs.size() == 2 && runs[0].reports.variant == Variant::kIntervention &&
      runs[1].reports.variant == Variant::kBaseline) {
    std::cerr << "orvane_plot: note: " << run_dirs[0].string() << " was written by orvane_itv and "
              << run_dirs[1].string() << " by orvane_bas; the first is drawn as the baseline\n";
  }

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec || !fs::is_directory(out_dir))
    return refuse(out_dir.string() + ": cannot create the output directory");

  const auto written = [](const fs::path& path) { std::cout << path.string() << '\n'; };
  const fs::path daily = out_dir / "daily.tsv";
  const fs::path simulations = out_dir / "simulations.tsv";
  if (!write_file(daily, [&](std::ostream& o) { write_daily_table(o, runs); })) {
    return refuse(daily.string() + ": cannot be written");
  }
  written(daily);
  if (!write_file(simulations, [&](std::ostream& o) { write_simulation_table(o, runs); })) {
    return refuse(simulations.string() + ": cannot be written");
  }
  written(simulations);

  const std::vector<Chart> charts = chart_scripts(runs, size);
  for (const Chart& chart : charts) {
    // Pictures from an earlier call must not pass for this call's when drawing fails.
    for (const char* format : {".png", ".svg"}) fs::remove(out_dir / (chart.name + format), ec);
    const fs::path script = out_dir / (chart.name + ".gp");
    if (!write_file(script, [&](std::ostream& o) { o << chart.script; })) {
      return refuse(script.string() + ": cannot be written");
    }
    written(script);
  }
  if (data_only) return 0;

  const char* path = std::getenv("PATH");
  const auto gnuplot = find_on_path("gnuplot", path ? path : "");
  if (!gnuplot) {
    std::cerr << "orvane_plot: " << gnuplot_missing_note(out_dir) << '\n';
    return 0;
  }
  try {
    for (const Chart& chart : charts) {
      render_chart(*gnuplot, out_dir, chart.name);
      written(out_dir / (chart.name + ".png"));
      written(out_dir / (chart.name + ".svg"));
    }
  } catch (const RenderError& e) {
    return refuse(e.what());
  }
  return 0;
}
