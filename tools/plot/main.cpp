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
#include "cli/command_line.hpp"
#include "run_labels.hpp"
#include "run_reports.hpp"
#include "script_text.hpp"
#include "tidy_data.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::plot;
namespace cli = orvane::cli;
namespace tools = orvane::tools;

// The exit status of every refusal, matching status 1 in the help text below.
constexpr int kRefused = 1;

cli::Program command_line() {
  cli::Program program;
  program.name = "orvane_plot";
  program.synopsis = "--out DIR [--size WIDTHxHEIGHT] [--data-only] [--label NAME]... RUN_DIR [RUN_DIR]...";
  program.summary =
      "Reads the report files that orvane_bas or orvane_itv left in RUN_DIR and writes into DIR:\n"
      "  daily.tsv        one row per run, simulation and day: new infections, hospitalizations,\n"
      "                   deaths, and each of them by age group (columns ..._ag1 to ..._ag9)\n"
      "  simulations.tsv  one row per run and simulation: totals, attack rates (unvaccinated,\n"
      "                   vaccinated, overall), days, school closing (yes, no, NA when unknown)\n"
      "  epidemic-curve, cumulative-infections, weekly-hospitalizations-deaths,\n"
      "  attack-rate-by-age-class, attack-rate-distribution:\n"
      "                   each as a gnuplot script (.gp) and the chart it draws (.png and .svg)\n"
      "A single run, or a baseline and an intervention run, are named \"baseline\" and \"intervention\";\n"
      "other runs go by their titles, or by the shortest distinct end of their directory paths where\n"
      "titles are missing or repeat; --label names them yourself. All runs must be of one population\n"
      "(the same number of persons, the same Orvane/pop.dat where kept).\n"
      "Prints the path of every file written, one per line.\n";
  program.options = {
      {"--out", "DIR", "where to write (created if missing; files of the same names are replaced)", false,
       true},
      {"--size", "WxH", "chart size in pixels, 200 to 10000 each (default 1000x600)"},
      {"--data-only", "", "write the tables and the scripts, do not run gnuplot"},
      {"--label", "NAME",
       "the name of a run in the tables and charts; give it once per RUN_DIR,\nin their order", true},
  };
  program.operand = "RUN_DIR";
  program.min_operands = 1;
  program.details =
      "Charts need gnuplot (with the pngcairo and svg terminals) on PATH; without it the tables and\n"
      "scripts are written, one line says that no chart was drawn, and the exit status is 0.\n";
  program.statuses = {
      {0, "done (also when gnuplot is missing)"},
      {1, "a run directory could not be read, a file could not be written or gnuplot\nfailed"}};
  return program;
}

// Prints one line to stderr prefixed with the program name; callers return the result straight
// from main.
int refuse(const std::string& problem) {
  std::cerr << "orvane_plot: " << problem << '\n';
  return kRefused;
}

// Splits at the first 'x', and each side must pass whole_number's 200 to 10000 check. A UsageError
// from either side is swallowed so that a single message about the whole WIDTHxHEIGHT form is
// thrown. For example, "800x50" fails on the height and "800" has no 'x'; both reach the throw
// below.
ChartSize parse_size(const std::string& text) {
  const auto x = text.find('x');
  if (x != std::string::npos) {
    try {
      const int width = static_cast<int>(cli::whole_number("--size", text.substr(0, x), 200, 10000));
      const int height = static_cast<int>(cli::whole_number("--size", text.substr(x + 1), 200, 10000));
      return {width, height};
    } catch (const cli::UsageError&) {
    }
  }
  throw cli::UsageError(
      cli::bad_value("--size", "WIDTHxHEIGHT, each a whole number from 200 to 10000", text));
}

/// The labels chosen with --label: one per run directory, distinct, each a name that fits a table cell.
std::vector<std::string> chosen_labels(const cli::Arguments& arguments) {
  const std::vector<std::string> labels = arguments.values("--label");
  // With no --label given, the empty vector tells label_runs to choose the names itself.
  if (labels.empty()) return labels;
  if (labels.size() != arguments.operands().size()) {
    throw cli::UsageError("--label is given for " + std::to_string(labels.size()) + " of " +
                          std::to_string(arguments.operands().size()) +
                          " run directories; give one per RUN_DIR, in their order");
  }
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (tools::unscriptable(labels[i]))
      throw cli::UsageError(cli::bad_value("--label", "a name without control characters", labels[i]));
    for (std::size_t j = 0; j < i; ++j) {
      if (labels[j] == labels[i])
        throw cli::UsageError("--label " + cli::in_quotes(labels[i]) + " names two runs; give each its own");
    }
  }
  return labels;
}

/// Writes `path` through `write`; false when the file cannot be written completely.
template <typename Write>
bool write_file(const fs::path& path, Write write) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  write(out);
  // close() flushes the stream, and a failed flush sets failbit, so checking only after close also
  // catches a file that filled the disk partway.
  out.close();
  return !out.fail();
}

/// Empty when the runs can be compared; otherwise one line saying why not.
std::string comparability_problem(const std::vector<LabeledRun>& runs) {
  // Each pair is compared once (j < i), and the first problem found is the one reported.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const RunReports& a = runs[j].reports;
      const RunReports& b = runs[i].reports;
      std::error_code ec;
      // Catches one directory given under two spellings, such as runs/a and runs/./a.
      if (fs::equivalent(a.directory, b.directory, ec)) {
        return a.directory.string() + " and " + b.directory.string() +
               " are the same run directory; give each run once";
      }
      if (a.persons != b.persons) {
        return "runs of different populations: " + a.directory.string() + " has " +
               std::to_string(a.persons) + " persons, " + b.directory.string() + " has " +
               std::to_string(b.persons);
      }
      // An empty signature means that run's pop.dat could not be opened, so this check applies
      // only when both runs kept the file.
      if (!a.population_signature.empty() && !b.population_signature.empty() &&
          a.population_signature != b.population_signature) {
        return "runs of different populations: " + (a.directory / "Orvane" / "pop.dat").string() + " and " +
               (b.directory / "Orvane" / "pop.dat").string() + " differ";
      }
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out_dir;
  ChartSize size;
  bool data_only = false;
  std::vector<fs::path> run_dirs;
  std::vector<std::string> labels;
  const auto status =
      cli::read_command_line(command_line(), argc, argv, [&](const cli::Arguments& arguments) {
        out_dir = *arguments.value("--out");
        if (const auto text = arguments.value("--size")) size = parse_size(*text);
        data_only = arguments.has("--data-only");
        for (const std::string& dir : arguments.operands()) run_dirs.emplace_back(dir);
        labels = chosen_labels(arguments);
      });
  // When read_command_line yields a status, main exits with it before reading any run.
  if (status) return *status;

  std::vector<LabeledRun> runs;
  try {
    // Every run is read and checked before the output directory is created, so a bad run directory
    // leaves the output untouched.
    for (const fs::path& dir : run_dirs) runs.push_back({"", read_run(dir)});
  } catch (const ReportError& e) {
    return refuse(e.what());
  }
  if (const std::string problem = comparability_problem(runs); !problem.empty()) return refuse(problem);
  label_runs(runs, labels);

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // create_directories reports no error when the directory already exists; is_directory also
  // refuses a path that exists as a plain file.
  if (ec || !fs::is_directory(out_dir))
    return refuse(out_dir.string() + ": cannot create the output directory");

  const auto written = [](const fs::path& path) { std::cout << path.string() << '\n'; };
  const fs::path daily = out_dir / "daily.tsv";
  const fs::path simulations = out_dir / "simulations.tsv";
  // Writing stops at the first failure; every path printed before that names a file that was fully
  // written.
  if (!write_file(daily, [&](std::ostream& o) { write_daily_table(o, runs); })) {
    return refuse(daily.string() + ": cannot be written");
  }
  written(daily);
  if (!write_file(simulations, [&](std::ostream& o) { write_simulation_table(o, runs); })) {
    return refuse(simulations.string() + ": cannot be written");
  }
  written(simulations);

  // All scripts are written before any drawing, so with --data-only or without gnuplot every
  // script is still there.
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

  // When PATH is unset, the empty list makes find_on_path search only the current directory.
  const char* path = std::getenv("PATH");
  const auto gnuplot = find_on_path("gnuplot", path ? path : "");
  if (!gnuplot) {
    std::cerr << "orvane_plot: " << gnuplot_missing_note(out_dir) << '\n';
    // A missing gnuplot is not an error: the status is 0, as the help text states.
    return 0;
  }
  try {
    for (const Chart& chart : charts) {
      // The first failing chart ends the loop; charts after it are not drawn, and their old
      // pictures were already removed above.
      render_chart(*gnuplot, out_dir, chart.name);
      written(out_dir / (chart.name + ".png"));
      written(out_dir / (chart.name + ".svg"));
    }
  } catch (const RenderError& e) {
    return refuse(e.what());
  }
  return 0;
}
