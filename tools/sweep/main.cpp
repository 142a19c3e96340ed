// orvane_sweep: runs orvane_bas or orvane_itv over a plan of scenarios and replicates, locally on every
// core or as a Slurm job array, and gathers the reports into tidy tables and charts.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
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

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  Options o;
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

  SweepSpec spec;
  spec.base = o.base;
  spec.out = o.out;
  spec.replicates = o.replicates;
  if (o.program != "itv") spec.programs.push_back(Variant::kBaseline);
  if (o.program != "bas") spec.programs.push_back(Variant::kIntervention);

  Programs programs;
  for (Variant v : spec.programs) {
    const auto found = find_program(program_name(v), o.programs_dir);
    if (!found)
      return refuse(std::string(program_name(v)) + " not found (give its directory with --programs)");
    (v == Variant::kIntervention ? programs.itv : programs.bas) = *found;
  }

  BaseInputs base;
  int lock_fd = -1;
  std::vector<Run> runs;
  std::string population;
  try {
    for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
      if (!fs::is_regular_file(spec.base / name)) {
        return refuse((spec.base / name).string() +
                      ": missing (--base names the directory of the three input files)");
      }
    }
    population = read_text(spec.base / "pop.dat");
    base = read_base_inputs(read_text(spec.base / "baseline.txt"), read_text(spec.base / "intervention.txt"));
    Plan plan;
    if (!o.plan.empty()) plan = read_plan(read_text(o.plan), o.plan.filename().string());
    std::vector<Variation> variations;
    for (const std::string& v : o.vary) variations.push_back(parse_variation(v));
    spec.plan = expand_plan(plan, variations);
    check_plan_values(spec.plan);
    runs = list_runs(spec, base);
    // Every run's files are written and read back before anything runs, so a bad row stops the sweep whole.
    std::vector<RunInputs> inputs;
    inputs.reserve(runs.size());
    for (const Run& run : runs)
      inputs.push_back(make_run_inputs(base, spec.plan, spec.plan.scenarios[run.scenario], run.seed));

    claim_output(spec.out, sweep_identity(spec, population, base));
    // Two sweeps in one directory would start the same runs twice; the lock goes with the process.
    lock_fd = open((spec.out / "sweep.plan").c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_fd < 0 || flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      return refuse(spec.out.string() + ": another orvane_sweep is working in this directory");
    }
    const fs::path shared_population = spec.out / "inputs" / "pop.dat";
    fs::create_directories(shared_population.parent_path());
    if (!fs::is_regular_file(shared_population) || read_text(shared_population) != population)
      write_text(shared_population, population);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (run_state(runs[i]) != RunState::kComplete) prepare_run(runs[i], inputs[i], shared_population);
    }
    write_task_list(spec.out, runs, programs.bas, programs.itv);
  } catch (const PlanError& e) {
    return refuse(e.what());
  } catch (const fs::filesystem_error& e) {
    return refuse(e.what());
  }

  std::vector<Run> todo;
  std::vector<std::size_t> task_numbers;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (run_state(runs[i]) == RunState::kComplete) continue;
    todo.push_back(runs[i]);
    task_numbers.push_back(i + 1);
  }
  const std::size_t skipped = runs.size() - todo.size();
  if (skipped > 0)
    std::cerr << "orvane_sweep: " << skipped << " of " << runs.size() << " runs already complete\n";

  if (!todo.empty()) {
    Progress progress(todo.size(), isatty(2) != 0, stderr);
    EngineResult result;
    if (o.engine == "local") {
      const int jobs =
          o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      result = run_local(todo, programs, jobs, progress);
    } else {
      const fs::path script = spec.out / "slurm" / "sweep.sbatch";
      try {
        fs::create_directories(script.parent_path());
        write_text(script, slurm_script(spec.out, task_numbers, o.jobs));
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
      for (const Run& run : runs) pending += run_state(run) != RunState::kComplete ? 1 : 0;
      std::cerr << "orvane_sweep: interrupted; " << runs.size() - pending << " of " << runs.size()
                << " runs complete; run the same command again to finish the other " << pending << '\n';
      return kInterrupted;
    }
  }

  std::vector<std::string> failures;
  for (const Run& run : runs) {
    const RunState state = run_state(run);
    if (state == RunState::kFailed) failures.push_back(run.name + ": " + failure_reason(run));
    if (state == RunState::kPending) failures.push_back(run.name + ": did not run (no exit status recorded)");
  }

  const fs::path results = spec.out / "results";
  std::vector<std::string> charts;
  try {
    charts = write_results(spec, base, runs, results, orvane::plot::ChartSize{});
  } catch (const std::exception& e) {
    return refuse(std::string("gathering the results: ") + e.what());
  }
  for (const char* table : {"simulations.tsv", "scenarios.tsv", "daily.tsv"})
    std::cout << (results / table).string() << '\n';
  int status = failures.empty() ? 0 : kFailed;
  if (o.charts) {
    const char* path = std::getenv("PATH");
    const auto gnuplot = orvane::plot::find_on_path("gnuplot", path ? path : "");
    if (!gnuplot) {
      std::cerr << "orvane_sweep: gnuplot not found on PATH: wrote the chart scripts but drew no chart\n";
      status = kFailed;
    }
    for (const std::string& chart : charts) {
      std::cout << (results / (chart + ".gp")).string() << '\n';
      if (!gnuplot) continue;
      try {
        orvane::plot::render_chart(*gnuplot, results, chart);
        std::cout << (results / (chart + ".png")).string() << '\n'
                  << (results / (chart + ".svg")).string() << '\n';
      } catch (const orvane::plot::RenderError& e) {
        std::cerr << "orvane_sweep: " << e.what() << '\n';
        status = kFailed;
      }
    }
  } else {
    for (const std::string& chart : charts) std::cout << (results / (chart + ".gp")).string() << '\n';
  }
  if (!failures.empty()) {
    std::cerr << "orvane_sweep: " << failures.size() << " of " << runs.size()
              << " runs failed (their reports "
              << "are left out of the results; stderr.txt in each run's directory):\n";
    for (const std::string& f : failures) std::cerr << "  " << f << '\n';
  }
  return status;
}
