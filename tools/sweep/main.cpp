// orvane_sweep: runs orvane_bas or orvane_itv over a plan of scenarios and replicates, locally on every
// core or as a Slurm job array, and gathers the reports into tidy tables and charts.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engines.hpp"
#include "plan.hpp"
#include "results.hpp"
#include "run_inputs.hpp"
#include "sweep_layout.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::sweep;
using orvane::Variant;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterrupted = 130;

const char* const kUsageText =
    "usage: orvane_sweep --base DIR --out DIR [--plan FILE] [--vary KEYWORD=V1,V2,...]...\n"
    "                    [--program bas|itv|both] [--replicates K] [-j N] [--engine local|slurm]\n"
    "                    [--emit-only] [--no-charts] [--programs DIR]\n"
    "\n"
    "Runs every scenario of a plan, each in a working directory of its own under OUT/runs/, and\n"
    "gathers the reports into OUT/results/: simulations.tsv, scenarios.tsv, daily.tsv and charts.\n"
    "\n"
    "  --base DIR        holds pop.dat, baseline.txt and intervention.txt: every value a scenario\n"
    "                    does not change\n"
    "  --out DIR         the sweep's directory; run the same command again to resume\n"
    "  --plan FILE       tab-separated scenarios: a header \"scenario<TAB>keyword<TAB>...\", then a\n"
    "                    name and one value per keyword on each row; an empty cell keeps the base value\n"
    "  --vary K=V1,V2    a keyword and its values; repeatable, the scenarios are every combination\n"
    "                    (crossed with the plan's rows when both are given)\n"
    "  --program P       bas, itv (default) or both\n"
    "  --replicates K    K runs of each scenario from evenly spaced points of the random stream\n"
    "  -j N              runs at a time (default: the number of cores; with Slurm: no limit)\n"
    "  --engine E        local (default) or slurm: one job-array task per run, submitted with sbatch\n"
    "  --emit-only       with slurm: write OUT/slurm/sweep.sbatch and stop; submit it yourself, then\n"
    "                    run the same command again to gather\n"
    "  --no-charts       write the tables and chart scripts, do not run gnuplot\n"
    "  --programs DIR    where orvane_bas and orvane_itv are (default: beside orvane_sweep, the build\n"
    "                    tree, then PATH)\n"
    "\n"
    "Exit status: 0 every run finished; 1 a refused plan, a failed run or a failed engine;\n"
    "2 wrong command line; 130 interrupted (finished runs are kept).\n";

int usage_error(const std::string& problem) {
  std::cerr << "orvane_sweep: " << problem << " (see orvane_sweep --help)\n";
  return kUsage;
}

int refuse(const std::string& problem) {
  std::cerr << "orvane_sweep: " << problem << '\n';
  return kFailed;
}

bool positive_int(const std::string& text, int& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 6)
    return false;
  value = std::stoi(text);
  return value > 0;
}

bool executable(const fs::path& path) {
  return access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path);
}

/// orvane_bas or orvane_itv: in --programs, beside this program, in the build tree, then on PATH.
std::optional<fs::path> find_program(const std::string& name, const fs::path& given) {
  std::vector<fs::path> places;
  if (!given.empty()) {
    places.push_back(given);
  } else {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      places.push_back(self.parent_path());
      places.push_back(self.parent_path() / ".." / ".." / "src");
    }
    if (const char* path = std::getenv("PATH")) {
      std::string list = path;
      for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
        end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        places.emplace_back(list.substr(start, end - start));
      }
    }
  }
  for (const fs::path& place : places) {
    if (executable(place / name)) return fs::weakly_canonical(fs::absolute(place / name));
  }
  return std::nullopt;
}

struct Options {
  fs::path base, out, plan, programs_dir;
  std::vector<std::string> vary;
  std::string program = "itv";
  int replicates = 1;
  int jobs = 0;
  std::string engine = "local";
  bool emit_only = false;
  bool charts = true;
};

/// Reads the command line into `o`; an exit status when the program ends here (help, usage error).
std::optional<int> parse_options(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsageText;
      return 0;
    }
    if (arg == "--emit-only") {
      o.emit_only = true;
      continue;
    }
    if (arg == "--no-charts") {
      o.charts = false;
      continue;
    }
    const bool takes_value = arg == "--base" || arg == "--out" || arg == "--plan" || arg == "--vary" ||
                             arg == "--program" || arg == "--replicates" || arg == "-j" ||
                             arg == "--engine" || arg == "--programs";
    if (!takes_value) return usage_error("unknown argument " + arg);
    if (i + 1 == args.size()) return usage_error(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--base") o.base = value;
    if (arg == "--out") o.out = value;
    if (arg == "--plan") o.plan = value;
    if (arg == "--programs") o.programs_dir = value;
    if (arg == "--vary") o.vary.push_back(value);
    if (arg == "--program") {
      if (value != "bas" && value != "itv" && value != "both")
        return usage_error("--program takes bas, itv or both");
      o.program = value;
    }
    if (arg == "--engine") {
      if (value != "local" && value != "slurm") return usage_error("--engine takes local or slurm");
      o.engine = value;
    }
    if (arg == "--replicates" && (!positive_int(value, o.replicates) || o.replicates > 10000))
      return usage_error("--replicates takes a whole number from 1 to 10000");
    if (arg == "-j" && !positive_int(value, o.jobs)) return usage_error("-j takes a whole number above 0");
  }
  if (o.base.empty()) return usage_error("--base DIR is missing");
  if (o.out.empty()) return usage_error("--out DIR is missing");
  if (o.emit_only && o.engine != "slurm") return usage_error("--emit-only goes with --engine slurm");
  return std::nullopt;
}

/// A sweep ready to run: its plan, its runs, and their directories written.
struct Sweep {
  SweepSetup setup;
  BaseInputs base;
  std::vector<Run> runs;
  int lock = -1;  ///< held on OUT/sweep.plan until the process ends
};

/// Reads the base and the plan, writes and checks every run's files, then takes OUT. Throws PlanError.
Sweep prepare(const Options& o, const Programs& programs) {
  Sweep sweep;
  SweepSetup& setup = sweep.setup;
  setup.base = o.base;
  setup.out = o.out;
  setup.replicates = o.replicates;
  setup.programs = programs.variants;
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    if (!fs::is_regular_file(setup.base / name)) {
      throw PlanError((setup.base / name).string() +
                      ": missing (--base names the directory of the three input files)");
    }
  }
  const std::string population = read_text(setup.base / "pop.dat");
  sweep.base =
      read_base_inputs(read_text(setup.base / "baseline.txt"), read_text(setup.base / "intervention.txt"));
  for (const std::string& w : sweep.base.warnings)
    std::cerr << "orvane_sweep: warning: " << (setup.base / w).string() << '\n';
  Plan plan;
  if (!o.plan.empty()) plan = read_plan(read_text(o.plan), o.plan.filename().string());
  std::vector<Variation> variations;
  for (const std::string& v : o.vary) variations.push_back(parse_variation(v));
  setup.plan = expand_plan(plan, variations);
  check_plan_values(setup.plan);
  sweep.runs = list_runs(setup, sweep.base);
  // Every run's files are written and read back before anything runs, so a bad row stops the sweep whole.
  std::vector<RunInputs> inputs;
  inputs.reserve(sweep.runs.size());
  for (const Run& run : sweep.runs) {
    inputs.push_back(make_run_inputs(sweep.base, setup.plan, setup.plan.scenarios[run.scenario], run.seed));
    for (const std::string& w : inputs.back().warnings)
      std::cerr << "orvane_sweep: warning: " << (run.directory / "Orvane" / w).string() << '\n';
  }

  claim_output(setup.out, sweep_identity(setup, population, sweep.base));
  // Two sweeps in one directory would start the same runs twice; the lock goes with the process.
  sweep.lock = open((setup.out / "sweep.plan").c_str(), O_RDONLY | O_CLOEXEC);
  if (sweep.lock < 0 || flock(sweep.lock, LOCK_EX | LOCK_NB) != 0) {
    throw PlanError(setup.out.string() + ": another orvane_sweep is working in this directory");
  }
  const fs::path shared_population = setup.out / "inputs" / "pop.dat";
  fs::create_directories(shared_population.parent_path());
  if (!fs::is_regular_file(shared_population) || read_text(shared_population) != population)
    write_text(shared_population, population);
  for (std::size_t i = 0; i < sweep.runs.size(); ++i) {
    if (run_state(sweep.runs[i]) != RunState::kComplete)
      prepare_run(sweep.runs[i], inputs[i], shared_population);
  }
  write_task_list(setup.out, sweep.runs, programs.bas, programs.itv);
  return sweep;
}

/// Runs what is not complete yet on the chosen engine; an exit status when the program ends here.
std::optional<int> run_pending(const Sweep& sweep, const Options& o, const Programs& programs) {
  std::vector<Run> todo;
  std::vector<std::size_t> task_numbers;
  for (std::size_t i = 0; i < sweep.runs.size(); ++i) {
    if (run_state(sweep.runs[i]) == RunState::kComplete) continue;
    todo.push_back(sweep.runs[i]);
    task_numbers.push_back(i + 1);
  }
  const std::size_t total = sweep.runs.size();
  if (todo.size() < total)
    std::cerr << "orvane_sweep: " << total - todo.size() << " of " << total << " runs already complete\n";
  if (todo.empty()) return std::nullopt;

  Progress progress(todo.size(), isatty(2) != 0, stderr);
  EngineResult result;
  if (o.engine == "local") {
    const int jobs =
        o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    result = run_local(todo, programs, jobs, progress);
  } else {
    const fs::path script = sweep.setup.out / "slurm" / "sweep.sbatch";
    try {
      fs::create_directories(script.parent_path());
      write_text(script, slurm_script(sweep.setup.out, task_numbers, o.jobs));
      fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
    if (o.emit_only) {
      std::cout << script.string() << '\n';
      std::cerr << "orvane_sweep: wrote the job array of " << todo.size() << " runs; submit it with sbatch "
                << script.string() << ", then run the same orvane_sweep command again to gather\n";
      return 0;
    }
    std::string message;
    result = run_slurm(script, todo, progress, message);
    if (result == EngineResult::kEngineFailed) {
      progress.close();
      return refuse(message);
    }
  }
  progress.close();
  if (o.engine == "local" && result == EngineResult::kFinished) {
    const double wall = progress.elapsed_seconds();
    std::fprintf(stderr,
                 "orvane_sweep: %zu runs in %.1f s; their own times add up to %.1f s (%.2f at a time)\n",
                 todo.size(), wall, progress.run_seconds(), wall > 0 ? progress.run_seconds() / wall : 0.0);
  }
  if (result == EngineResult::kInterrupted) {
    std::size_t pending = 0;
    for (const Run& run : sweep.runs) pending += run_state(run) != RunState::kComplete ? 1 : 0;
    std::cerr << "orvane_sweep: interrupted; " << total - pending << " of " << total
              << " runs complete; run the same command again to finish the other " << pending << '\n';
    return kInterrupted;
  }
  return std::nullopt;
}

/// Draws the charts whose scripts are in `results`; false when gnuplot is missing or fails.
bool draw_charts(const fs::path& results, const std::vector<std::string>& charts) {
  const char* path = std::getenv("PATH");
  const auto gnuplot = orvane::plot::find_on_path("gnuplot", path ? path : "");
  if (!gnuplot) {
    std::cerr << "orvane_sweep: gnuplot not found on PATH: wrote the chart scripts but drew no chart\n";
    return false;
  }
  for (const std::string& chart : charts) {
    try {
      orvane::plot::render_chart(*gnuplot, results, chart);
      std::cout << (results / (chart + ".png")).string() << '\n'
                << (results / (chart + ".svg")).string() << '\n';
    } catch (const orvane::plot::RenderError& e) {
      std::cerr << "orvane_sweep: " << e.what() << '\n';
      return false;
    }
  }
  return true;
}

/// Writes the results of the complete runs and lists the others; the sweep's exit status.
int gather(const Sweep& sweep, const Options& o) {
  std::vector<std::string> failures;
  for (const Run& run : sweep.runs) {
    const RunState state = run_state(run);
    if (state == RunState::kFailed) failures.push_back(run.name + ": " + failure_reason(run));
    if (state == RunState::kPending) failures.push_back(run.name + ": did not run (no exit status recorded)");
  }
  const fs::path results = sweep.setup.out / "results";
  std::vector<std::string> charts;
  try {
    charts = write_results(sweep.setup, sweep.base, sweep.runs, results, orvane::plot::ChartSize{});
  } catch (const std::exception& e) {
    return refuse(std::string("gathering the results: ") + e.what());
  }
  for (const char* table : {"simulations.tsv", "scenarios.tsv", "daily.tsv"})
    std::cout << (results / table).string() << '\n';
  for (const std::string& chart : charts) std::cout << (results / (chart + ".gp")).string() << '\n';
  const bool drawn = !o.charts || draw_charts(results, charts);
  if (!failures.empty()) {
    std::cerr << "orvane_sweep: " << failures.size() << " of " << sweep.runs.size()
              << " runs failed (their reports are left out of the results; stderr.txt in each run's "
                 "directory):\n";
    for (const std::string& f : failures) std::cerr << "  " << f << '\n';
  }
  return failures.empty() && drawn ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (const auto status = parse_options({argv + 1, argv + argc}, o)) return *status;
  Programs programs;
  if (o.program != "itv") programs.variants.push_back(Variant::kBaseline);
  if (o.program != "bas") programs.variants.push_back(Variant::kIntervention);
  for (Variant v : programs.variants) {
    const auto found = find_program(program_name(v), o.programs_dir);
    if (!found)
      return refuse(std::string(program_name(v)) + " not found (give its directory with --programs)");
    (v == Variant::kIntervention ? programs.itv : programs.bas) = *found;
  }
  Sweep sweep;
  try {
    sweep = prepare(o, programs);
  } catch (const PlanError& e) {
    return refuse(e.what());
  } catch (const fs::filesystem_error& e) {
    return refuse(e.what());
  }
  if (const auto status = run_pending(sweep, o, programs)) return *status;
  return gather(sweep, o);
}
