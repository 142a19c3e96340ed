// orvane_sweep: runs orvane_bas or orvane_itv over a plan of scenarios and replicates, locally on every
// core or as a Slurm job array, and gathers the reports into tidy tables and charts.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "draw_charts.hpp"
#include "file_io.hpp"
#include "find_program.hpp"
#include "local_engine.hpp"
#include "plan.hpp"
#include "results.hpp"
#include "run_inputs.hpp"
#include "script_text.hpp"
#include "slurm_engine.hpp"
#include "sweep_output.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::sweep;
using orvane::Variant;

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kStillQueued = 75;
constexpr int kInterrupted = 130;
/// A plan is a table of scenarios: anything larger is not one.
constexpr std::size_t kPlanLimit = std::size_t{16} << 20;

const char* const kUsageText =
    "usage: orvane_sweep --base DIR --out DIR [--plan FILE] [--vary KEYWORD=V1,V2,...]...\n"
    "                    [--program bas|itv|both] [--replicates K] [-j N] [--engine local|slurm]\n"
    "                    [--emit-only] [--runs-per-task N] [--sbatch-option OPTION]... [--task-setup FILE]\n"
    "                    [--retry-failed] [--takeoff SHARE] [--reference SCENARIO] [--keep-outcome yes|no]\n"
    "                    [--no-charts] [--programs DIR]\n"
    "\n"
    "Runs every scenario of a plan, each in a working directory of its own under OUT/runs/, and\n"
    "gathers the reports into OUT/results/: simulations.tsv, scenarios.tsv, daily.tsv and charts.\n"
    "\n"
    "  --base DIR        holds pop.dat, baseline.txt and intervention.txt: every value a scenario\n"
    "                    does not change\n"
    "  --out DIR         the sweep's directory; run the same command again to resume or to gather\n"
    "  --plan FILE       tab-separated scenarios: a header \"scenario<TAB>keyword<TAB>...\", then a\n"
    "                    name and one value per keyword on each row; an empty cell keeps the base value\n"
    "  --vary K=V1,V2    a keyword and its values; repeatable, the scenarios are every combination\n"
    "                    (crossed with the plan's rows when both are given)\n"
    "  --program P       bas, itv (default) or both\n"
    "  --replicates K    K runs of each scenario from evenly spaced points of the random stream\n"
    "  -j N              runs at a time (default: the number of cores; with Slurm: tasks at a time in\n"
    "                    each job array, default no limit)\n"
    "  --engine E        local (default) or slurm: job arrays submitted with sbatch and followed with\n"
    "                    squeue; a later call finds the sweep's jobs in the queue and never submits\n"
    "                    the same runs twice\n"
    "  --emit-only       with slurm: write OUT/slurm/sweep.sbatch and stop; submit it yourself, then\n"
    "                    run the same command again to gather\n"
    "  --runs-per-task N with slurm: N runs one after another in each array task (default 1)\n"
    "  --sbatch-option O with slurm: an sbatch option for every job, such as --partition=short,\n"
    "                    --account=flu or --time=1:00:00; repeatable\n"
    "  --task-setup FILE with slurm: a shell file sourced at the top of each task (module load ...)\n"
    "  --retry-failed    run the failed runs again (otherwise they are listed and left as they are)\n"
    "  --takeoff SHARE   a simulation took off when its overall attack rate is at least SHARE (default\n"
    "                    0.01); scenarios.tsv summarises those simulations apart as well\n"
    "  --reference S     write results/differences.tsv: every other scenario minus scenario S, paired by\n"
    "                    replicate and simulation, with 95% intervals\n"
    "  --keep-outcome no remove each run's outcome.out once the run is gathered (resume still works)\n"
    "  --no-charts       write the tables and chart scripts, do not run gnuplot\n"
    "  --programs DIR    where orvane_bas and orvane_itv are (default: beside orvane_sweep, the build\n"
    "                    tree, then PATH)\n"
    "\n"
    "Charts need gnuplot on PATH; without it the tables and chart scripts are written, one line says\n"
    "that no chart was drawn, and the exit status is not changed by it.\n"
    "Exit status: 0 every run finished (or, with --emit-only, the job scripts were written); 1 a refused\n"
    "plan or directory, a failed run, a failed engine or gnuplot failing; 2 wrong command line;\n"
    "75 with --emit-only, the sweep's Slurm job is still queued or running; 130 interrupted (finished\n"
    "runs are kept).\n";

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

struct Options {
  fs::path base, out, plan, programs_dir, task_setup;
  std::vector<std::string> vary;
  std::vector<std::string> sbatch_options;
  std::string program = "itv";
  int replicates = 1;
  int jobs = 0;
  int runs_per_task = 1;
  std::string engine = "local";
  bool emit_only = false;
  bool charts = true;
  bool retry_failed = false;
  double takeoff = 0.01;
  std::string reference;
  bool keep_outcome = true;
};

ResultOptions results_options(const Options& o, const std::string& population) {
  ResultOptions r;
  r.population = count_population(population);
  r.takeoff = o.takeoff;
  if (!o.reference.empty()) r.reference = o.reference;
  return r;
}

/// Reads the command line into `o`; an exit status when the program ends here (help, usage error).
/// Options take their value as the next argument or after "=" ("--out=DIR", "-j4").
std::optional<int> parse_options(const std::vector<std::string>& args, Options& o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    std::optional<std::string> attached;
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      attached = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    } else if (arg.rfind("-j", 0) == 0 && arg.size() > 2) {
      attached = arg.substr(2);
      arg = "-j";
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsageText;
      return 0;
    }
    const bool flag = arg == "--emit-only" || arg == "--no-charts" || arg == "--retry-failed";
    if (flag) {
      if (attached) return usage_error(arg + " takes no value");
      o.emit_only = o.emit_only || arg == "--emit-only";
      o.charts = o.charts && arg != "--no-charts";
      o.retry_failed = o.retry_failed || arg == "--retry-failed";
      continue;
    }
    const bool takes_value = arg == "--base" || arg == "--out" || arg == "--plan" || arg == "--vary" ||
                             arg == "--program" || arg == "--replicates" || arg == "-j" ||
                             arg == "--engine" || arg == "--programs" || arg == "--runs-per-task" ||
                             arg == "--sbatch-option" || arg == "--task-setup" || arg == "--takeoff" ||
                             arg == "--reference" || arg == "--keep-outcome";
    if (!takes_value) return usage_error("unknown option " + arg);
    if (!attached && i + 1 == args.size()) return usage_error(arg + " needs a value");
    const std::string value = attached ? *attached : args[++i];
    if (arg == "--base") o.base = value;
    if (arg == "--out") o.out = value;
    if (arg == "--plan") o.plan = value;
    if (arg == "--programs") o.programs_dir = value;
    if (arg == "--task-setup") o.task_setup = value;
    if (arg == "--vary") o.vary.push_back(value);
    if (arg == "--sbatch-option") o.sbatch_options.push_back(value);
    if (arg == "--reference") o.reference = value;
    if (arg == "--takeoff") {
      char* end = nullptr;
      o.takeoff = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(o.takeoff >= 0 && o.takeoff <= 1))
        return usage_error("--takeoff takes a share from 0 to 1, not \"" +
                           orvane::tools::comment_text(value) + "\"");
    }
    if (arg == "--keep-outcome") {
      if (value != "yes" && value != "no") return usage_error("--keep-outcome takes yes or no");
      o.keep_outcome = value == "yes";
    }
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
    if (arg == "--runs-per-task" && !positive_int(value, o.runs_per_task))
      return usage_error("--runs-per-task takes a whole number above 0");
  }
  if (o.base.empty()) return usage_error("--base DIR is missing");
  if (o.out.empty()) return usage_error("--out DIR is missing");
  const bool slurm_only =
      o.emit_only || o.runs_per_task != 1 || !o.sbatch_options.empty() || !o.task_setup.empty();
  if (slurm_only && o.engine != "slurm")
    return usage_error(
        "--emit-only, --runs-per-task, --sbatch-option and --task-setup go with --engine slurm");
  for (const std::string& option : o.sbatch_options) {
    if (const auto problem = unusable_sbatch_option(option))
      return usage_error("--sbatch-option \"" + orvane::tools::comment_text(option) + "\" " + *problem);
  }
  return std::nullopt;
}

/// A sweep's plan and runs, read and checked; nothing is written yet.
struct Sweep {
  SweepSetup setup;
  BaseInputs base;
  std::string population;
  std::vector<Run> runs;
  std::vector<RunInputs> inputs;  ///< of each run
};

/// Reads the base and the plan, and makes and checks every run's files in memory. Throws PlanError.
Sweep read_sweep(const Options& o, const Programs& programs) {
  Sweep sweep;
  SweepSetup& setup = sweep.setup;
  setup.base = o.base;
  setup.out = fs::absolute(o.out).lexically_normal();
  setup.replicates = o.replicates;
  setup.programs = programs.variants;
  for (const char* name : {"pop.dat", "baseline.txt", "intervention.txt"}) {
    if (!fs::is_regular_file(setup.base / name)) {
      throw PlanError(
          (setup.base / name).string() +
          ": missing or not a regular file (--base names the directory of the three input files)");
    }
  }
  sweep.population = read_text(setup.base / "pop.dat");
  sweep.base =
      read_base_inputs(read_text(setup.base / "baseline.txt"), read_text(setup.base / "intervention.txt"));
  for (const std::string& w : sweep.base.warnings)
    std::cerr << "orvane_sweep: warning: " << (setup.base / w).string() << '\n';
  Plan plan;
  if (!o.plan.empty()) {
    std::string text = read_text(o.plan, kPlanLimit);
    // A byte-order mark that an editor put first is not part of the header.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    plan = read_plan(text, o.plan.filename().string());
  }
  std::vector<Variation> variations;
  for (const std::string& v : o.vary) variations.push_back(parse_variation(v));
  setup.plan = expand_plan(plan, variations);
  check_plan_values(setup.plan);
  sweep.runs = list_runs(setup, sweep.base);
  // Every run's files are made and read back before anything runs, so a bad row stops the sweep whole.
  sweep.inputs.reserve(sweep.runs.size());
  for (const Run& run : sweep.runs) {
    sweep.inputs.push_back(
        make_run_inputs(sweep.base, setup.plan, setup.plan.scenarios[run.scenario], run.seed));
    for (const std::string& w : sweep.inputs.back().warnings)
      std::cerr << "orvane_sweep: warning: " << (run.directory / "Orvane" / w).string() << '\n';
  }
  return sweep;
}

/// Why the sweep cannot write its scripts with these paths, or nothing.
std::optional<std::string> path_problem(const Options& o, const Sweep& sweep, const Programs& programs) {
  const fs::path& out = sweep.setup.out;
  if (const auto problem = orvane::tools::unscriptable(out.string()))
    return "--out " + orvane::tools::comment_text(out.string()) + " holds " + *problem +
           ", which cannot be written into the task list; choose another directory";
  for (Variant v : programs.variants) {
    const std::string path = programs.of(v).string();
    if (const auto problem = orvane::tools::unscriptable(path))
      return orvane::tools::comment_text(path) + " holds " + *problem +
             ", which cannot be written into the task list";
  }
  if (o.engine != "slurm") return std::nullopt;
  if (const auto problem = slurm_unusable_path(out))
    return "--out " + out.string() + " " + *problem + ", which sbatch cannot take in the task logs' path";
  if (!o.task_setup.empty()) {
    if (!fs::is_regular_file(o.task_setup))
      return "--task-setup " + o.task_setup.string() + ": not a regular file";
    if (const auto problem = orvane::tools::unscriptable(fs::absolute(o.task_setup).string()))
      return "--task-setup names a path that holds " + *problem;
  }
  return std::nullopt;
}

/// Writes the results of the complete runs and lists the others; the sweep's exit status.
int gather(const Sweep& sweep, const Options& o, const std::map<std::string, std::string>& not_run) {
  std::vector<std::string> failures;
  for (const Run& run : sweep.runs) {
    if (const auto it = not_run.find(run.name); it != not_run.end()) {
      failures.push_back(run.name + ": " + it->second);
      continue;
    }
    const RunOutcome outcome = run_outcome(run);
    if (outcome == RunOutcome::kFailed) failures.push_back(run.name + ": " + failure_reason(run));
    if (outcome == RunOutcome::kPending)
      failures.push_back(run.name + ": did not run (no exit status recorded)");
  }
  const fs::path results = sweep.setup.out / "results";
  std::vector<std::string> charts;
  std::string chart_problem;
  std::string gather_problem;
  try {
    replace_results(sweep.setup.out, [&](const fs::path& fresh) {
      charts =
          write_results(sweep.setup, sweep.base, sweep.runs, fresh, results_options(o, sweep.population));
      if (o.charts) chart_problem = draw_charts(fresh, results, charts);
    });
  } catch (const std::exception& e) {
    gather_problem = e.what();
  }
  if (gather_problem.empty()) {
    for (const char* table : {"simulations.tsv", "scenarios.tsv", "daily.tsv"})
      std::cout << (results / table).string() << '\n';
    for (const std::string& chart : charts) {
      std::cout << (results / (chart + ".gp")).string() << '\n';
      std::error_code ec;
      for (const char* picture : {".png", ".svg"}) {
        if (fs::is_regular_file(results / (chart + picture), ec))
          std::cout << (results / (chart + picture)).string() << '\n';
      }
    }
  }
  if (!chart_problem.empty()) std::cerr << "orvane_sweep: " << chart_problem << '\n';
  if (!failures.empty()) {
    std::cerr << "orvane_sweep: " << failures.size() << " of " << sweep.runs.size()
              << " runs failed (their reports are left out of the results; stderr.txt in each run's "
                 "directory; --retry-failed runs them again):\n";
    for (const std::string& f : failures) std::cerr << "  " << f << '\n';
  }
  if (!gather_problem.empty())
    return refuse("gathering the results (the earlier results are left as they were): " + gather_problem);
  if (!o.keep_outcome) {
    // The tables hold what they need of outcome.out; a resume still counts the run as complete.
    try {
      for (const Run& run : sweep.runs) {
        if (run_outcome(run) == RunOutcome::kComplete) remove_outcome(run);
      }
    } catch (const std::exception& e) {
      return refuse(std::string("removing outcome.out: ") + e.what());
    }
  }
  return failures.empty() && chart_problem.empty() ? 0 : kFailed;
}

/// Runs what is not finished yet, then gathers; the sweep's exit status.
int run_sweep(const Sweep& sweep, const Options& o, const Programs& programs, Engine& engine) {
  const std::size_t total = sweep.runs.size();
  {
    Progress progress(total, isatty(2) != 0, stderr);
    const EngineOutcome earlier = engine.finish_earlier_work(sweep.runs, progress);
    progress.close();
    if (earlier.status == EngineOutcome::Status::kStillQueued) {
      std::cerr << "orvane_sweep: " << earlier.message << '\n';
      return kStillQueued;
    }
    if (earlier.status == EngineOutcome::Status::kFailed) return refuse(earlier.message);
    if (earlier.status == EngineOutcome::Status::kInterrupted) {
      std::cerr << "orvane_sweep: interrupted; run the same command again to go on\n";
      return kInterrupted;
    }
  }
  // What each run's directory says now decides what runs: never a finished run, a failed one only
  // when asked.
  std::vector<Run> todo;
  std::vector<std::size_t> todo_index;
  std::map<std::string, std::string> not_run;
  std::size_t complete = 0, failed = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const Run& run = sweep.runs[i];
    const RunOutcome outcome = run_outcome(run);
    if (outcome == RunOutcome::kComplete) {
      ++complete;
      continue;
    }
    if (outcome != RunOutcome::kPending && !o.retry_failed) {
      ++failed;
      if (outcome == RunOutcome::kStarted) not_run[run.name] = engine.lost_run_reason(run);
      continue;
    }
    todo.push_back(run);
    todo_index.push_back(i);
  }
  if (complete > 0)
    std::cerr << "orvane_sweep: " << complete << " of " << total << " runs already complete\n";
  if (failed > 0)
    std::cerr << "orvane_sweep: " << failed << " of " << total
              << " runs failed earlier and are left as they are (--retry-failed runs them again)\n";
  if (!todo.empty()) {
    try {
      const fs::path shared_population = sweep.setup.out / "inputs" / "pop.dat";
      fs::create_directories(shared_population.parent_path());
      if (!fs::is_regular_file(shared_population) || read_text(shared_population) != sweep.population)
        write_text(shared_population, sweep.population);
      for (std::size_t k = 0; k < todo.size(); ++k)
        prepare_run(todo[k], sweep.inputs[todo_index[k]], shared_population);
      write_task_list(sweep.setup.out, sweep.runs, programs.bas, programs.itv);
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
    Progress progress(todo.size(), isatty(2) != 0, stderr);
    const EngineOutcome outcome = engine.run(todo, progress);
    progress.close();
    switch (outcome.status) {
      case EngineOutcome::Status::kSubmitted:
        std::cerr << "orvane_sweep: " << outcome.message << '\n';
        return 0;
      case EngineOutcome::Status::kFailed:
      case EngineOutcome::Status::kStillQueued:
        return refuse(outcome.message);
      case EngineOutcome::Status::kInterrupted: {
        std::size_t pending = 0;
        for (const Run& run : sweep.runs) pending += run_outcome(run) != RunOutcome::kComplete ? 1 : 0;
        std::cerr << "orvane_sweep: interrupted; " << total - pending << " of " << total
                  << " runs complete; run the same command again to finish the other " << pending << '\n';
        return kInterrupted;
      }
      case EngineOutcome::Status::kFinished:
        break;
    }
    for (const auto& [name, reason] : outcome.unrecorded) not_run[name] = reason;
    if (o.engine == "local") {
      const double wall = progress.elapsed_seconds();
      std::fprintf(stderr,
                   "orvane_sweep: %zu runs in %.1f s; their own times add up to %.1f s (%.2f at a time)\n",
                   todo.size(), wall, progress.run_seconds(), wall > 0 ? progress.run_seconds() / wall : 0.0);
    }
    for (const Run& run : todo) {
      if (not_run.count(run.name) == 0 && run_outcome(run) == RunOutcome::kStarted)
        not_run[run.name] = engine.lost_run_reason(run);
    }
  }
  return gather(sweep, o, not_run);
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
  try {
    const Sweep sweep = read_sweep(o, programs);
    if (!o.reference.empty() &&
        std::none_of(sweep.setup.plan.scenarios.begin(), sweep.setup.plan.scenarios.end(),
                     [&](const Scenario& s) { return s.name == o.reference; }))
      return usage_error("--reference " + orvane::tools::comment_text(o.reference) +
                         ": the plan has no such scenario");
    if (const auto problem = path_problem(o, sweep, programs)) return refuse(*problem);
    // Held until this process and every program it started have ended.
    const OutputLock lock(sweep.setup.out);
    claim_output(sweep.setup.out, sweep_identity(sweep.setup, sweep.population, sweep.base));
    std::unique_ptr<Engine> engine;
    if (o.engine == "local") {
      const int jobs =
          o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      engine = std::make_unique<LocalEngine>(programs, jobs);
    } else {
      SlurmSettings settings;
      settings.out = sweep.setup.out;
      settings.max_parallel = o.jobs;
      settings.runs_per_task = o.runs_per_task;
      settings.sbatch_options = o.sbatch_options;
      if (!o.task_setup.empty()) settings.setup_file = fs::absolute(o.task_setup);
      settings.emit_only = o.emit_only;
      engine = std::make_unique<SlurmEngine>(settings, sweep.runs);
    }
    return run_sweep(sweep, o, programs, *engine);
  } catch (const PlanError& e) {
    return refuse(e.what());
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}
