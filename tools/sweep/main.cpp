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
#include "provenance.hpp"
#include "results.hpp"
#include "run_inputs.hpp"
#include "run_rounds.hpp"
#include "script_text.hpp"
#include "slurm_engine.hpp"
#include "sweep_options.hpp"
#include "sweep_output.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvane::sweep;
using orvane::Variant;

/// A plan is a table of scenarios: anything larger is not one.
constexpr std::size_t kPlanLimit = std::size_t{16} << 20;

// Prints the problem after the tool's name on stderr and gives the failed exit status, so callers
// can return it directly.
int refuse(const std::string& problem) {
  std::cerr << "orvane_sweep: " << problem << '\n';
  return kFailed;
}

ResultOptions results_options(const Options& o, const std::string& population) {
  ResultOptions r;
  r.population = count_population(population);
  r.takeoff = o.takeoff;
  // Without --reference the default of ResultOptions stays.
  if (!o.reference.empty()) r.reference = o.reference;
  return r;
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
  // Absolute and normalized, so every path derived from it is the same whatever the working
  // directory.
  setup.out = fs::absolute(o.out).lexically_normal();
  setup.replicates = o.replicates;
  setup.programs = programs.variants;
  // All three inputs are checked before any is read, so a missing one is named with a hint at what
  // --base means.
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
  // Warnings name a file relative to the base and are printed with the base joined on.
  for (const std::string& w : sweep.base.warnings)
    std::cerr << "orvane_sweep: warning: " << (setup.base / w).string() << '\n';
  Plan plan;
  if (!o.plan.empty()) {
    // Read with the 16 MiB plan limit rather than the default, so an oversized file is refused as
    // a PlanError.
    std::string text = read_text(o.plan, kPlanLimit);
    // A byte-order mark that an editor put first is not part of the header.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    plan = read_plan(text, o.plan.filename().string());
  }
  std::vector<Variation> variations;
  for (const std::string& v : o.vary) variations.push_back(parse_variation(v));
  // The --vary variations are applied to the plan by expand_plan, and check_plan_values checks the
  // result, not the file's rows alone.
  setup.plan = expand_plan(plan, variations);
  check_plan_values(setup.plan);
  sweep.runs = list_runs(setup, sweep.base);
  // Every run's files are made and read back before anything runs, so a bad row stops the sweep whole.
  sweep.inputs.reserve(sweep.runs.size());
  for (const Run& run : sweep.runs) {
    // Each run's inputs come from its own scenario and seed, in the order of sweep.runs, so
    // inputs[i] belongs to runs[i].
    sweep.inputs.push_back(
        make_run_inputs(sweep.base, setup.plan, setup.plan.scenarios[run.scenario], run.seed));
    for (const std::string& w : sweep.inputs.back().warnings)
      std::cerr << "orvane_sweep: warning: " << (run.directory / "Orvane" / w).string() << '\n';
  }
  return sweep;
}

/// Why the sweep cannot write its scripts with these paths, or nothing.
/// Writes the results of the complete runs and lists the others; the sweep's exit status.
int gather(const Sweep& sweep, const Options& o, const std::vector<ProgramFile>& program_files,
           const std::map<std::string, std::string>& not_run) {
  std::vector<std::string> failures;
  for (const Run& run : sweep.runs) {
    // A reason from the engine or from an earlier failure comes first; such a run is not looked up
    // again.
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
  WrittenResults written;
  std::vector<std::string>& charts = written.charts;
  std::string chart_problem;
  std::string gather_problem;
  try {
    // The lambda writes everything into the fresh directory that replace_results gives it; charts
    // are drawn there but are also given the final results path.
    replace_results(sweep.setup.out, [&](const fs::path& fresh) {
      written =
          write_results(sweep.setup, sweep.base, sweep.runs, fresh, results_options(o, sweep.population));
      ProvenanceInputs provenance;
      provenance.command = o.command;
      provenance.programs = program_files;
      provenance.plan_file = o.plan;
      provenance.base = sweep.setup.base;
      provenance.stream_warnings = written.stream_warnings;
      write_text(fresh / "provenance.txt", provenance_text(provenance, sweep.setup.out));
      if (o.charts) chart_problem = draw_charts(fresh, results, charts);
    });
  } catch (const std::exception& e) {
    // Any exception thrown inside the lambda is kept as text, so that warnings and failures are
    // still reported below.
    gather_problem = e.what();
  }
  // Printed whether or not gathering failed; they are empty if write_results itself threw.
  for (const std::string& warning : written.stream_warnings)
    std::cerr << "orvane_sweep: warning: " << warning << '\n';
  // Paths of what was written go to stdout only after success; a table missing from results is
  // skipped, and the error_code keeps the check from throwing.
  if (gather_problem.empty()) {
    std::error_code ec;
    for (const char* table : {"simulations.tsv", "scenarios.tsv", "differences.tsv", "daily.tsv", "runs.tsv",
                              "columns.tsv", "provenance.txt"}) {
      if (fs::is_regular_file(results / table, ec)) std::cout << (results / table).string() << '\n';
    }
    for (const std::string& chart : charts) {
      // Each chart has its .gp file listed unconditionally, and a .png or .svg only where one
      // exists.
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
  // Returning here leaves every outcome.out in place, since the tables that would hold their
  // contents were not replaced.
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
  // Zero only if no run failed and the charts had no problem; a chart problem alone fails the
  // sweep.
  return failures.empty() && chart_problem.empty() ? 0 : kFailed;
}

/// Runs what is not finished yet, then gathers; the sweep's exit status.
int run_sweep(const Sweep& sweep, const Options& o, const Programs& programs,
              const std::vector<ProgramFile>& program_files, Engine& engine) {
  const std::size_t total = sweep.runs.size();
  {
    // A bar when stderr is a terminal; the block closes it before any later message.
    Progress progress(total, isatty(2) != 0, stderr);
    const EngineOutcome earlier = engine.finish_earlier_work(sweep.runs, progress);
    progress.close();
    // An earlier round still queued, failed or interrupted ends the call before any run is
    // selected; each has its own exit status.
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
  const RunSelection selection = select_runs(sweep.runs, o.retry_failed, engine);
  // Seeded with the earlier failures so that gather reports them with their reasons.
  std::map<std::string, std::string> not_run = selection.failed_earlier;
  if (selection.complete > 0)
    std::cerr << "orvane_sweep: " << selection.complete << " of " << total << " runs already complete\n";
  if (!selection.failed_earlier.empty())
    std::cerr << "orvane_sweep: " << selection.failed_earlier.size() << " of " << total
              << " runs failed earlier and are left as they are (--retry-failed runs them again)\n";
  if (!selection.todo.empty()) {
    RoundOutcome round;
    try {
      // RoundFiles points at the sweep's population and programs, which outlive run_round.
      const RoundFiles files{sweep.setup.out, sweep.setup.out / "inputs" / "pop.dat", &sweep.population,
                             &programs};
      round = run_round(sweep.runs, sweep.inputs, selection.todo, files, engine);
    } catch (const std::exception& e) {
      return refuse(e.what());
    }
    switch (round.engine.status) {
      // Nothing is gathered and the exit status is 0; the engine's message tells the user what was
      // done.
      case EngineOutcome::Status::kSubmitted:
        std::cerr << "orvane_sweep: " << round.engine.message << '\n';
        return 0;
      case EngineOutcome::Status::kFailed:
      case EngineOutcome::Status::kStillQueued:
        return refuse(round.engine.message);
      case EngineOutcome::Status::kInterrupted: {
        std::size_t pending = 0;
        // Counts every run not complete, failed ones included: with 10 runs of which 7 are
        // complete, it says 7 of 10 and the other 3.
        for (const Run& run : sweep.runs) pending += run_outcome(run) != RunOutcome::kComplete ? 1 : 0;
        std::cerr << "orvane_sweep: interrupted; " << total - pending << " of " << total
                  << " runs complete; run the same command again to finish the other " << pending << '\n';
        return kInterrupted;
      }
      case EngineOutcome::Status::kFinished:
        break;
    }
    // insert keeps an existing key, so a run already in not_run keeps its first reason.
    not_run.insert(round.failures.begin(), round.failures.end());
    if (o.engine == "local") {
      // The last figure is run time over wall time: 40 s of runs in 10 s gives 4.00 at a time; a
      // zero wall time prints 0.
      std::fprintf(stderr,
                   "orvane_sweep: %zu runs in %.1f s; their own times add up to %.1f s (%.2f at a time)\n",
                   selection.todo.size(), round.wall_seconds, round.run_seconds,
                   round.wall_seconds > 0 ? round.run_seconds / round.wall_seconds : 0.0);
    }
  }
  return gather(sweep, o, program_files, not_run);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // A returned status ends the program at once with that status; only without one do the options
  // go on to be used.
  if (const auto status = read_options(argc, argv, o)) return *status;
  // The whole command line, kept for provenance.txt.
  o.command.assign(argv, argv + argc);
  Programs programs;
  // --program itv keeps only the intervention, bas only the baseline, any other value both,
  // baseline first.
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
    // --reference must name a scenario of the expanded plan; otherwise it is a usage error, not a
    // plan error.
    if (!o.reference.empty() &&
        std::none_of(sweep.setup.plan.scenarios.begin(), sweep.setup.plan.scenarios.end(),
                     [&](const Scenario& s) { return s.name == o.reference; }))
      return orvane::cli::refuse_usage(
          "orvane_sweep",
          "--reference " + orvane::tools::comment_text(o.reference) + ": the plan has no such scenario");
    std::vector<fs::path> program_paths;
    for (Variant v : programs.variants) program_paths.push_back(programs.of(v));
    // Checked before the lock is taken and the output claimed, so a refused path ends the sweep
    // first.
    if (const auto problem =
            script_path_problem(sweep.setup.out, program_paths, o.engine == "slurm", o.task_setup))
      return refuse(*problem);
    // Held until this process and every program it started have ended.
    const OutputLock lock(sweep.setup.out);
    // Claims OUT for a sweep identified by its setup, population and base inputs.
    claim_output(sweep.setup.out, sweep_identity(sweep.setup, sweep.population, sweep.base));
    const std::vector<ProgramFile> files = program_files(programs);
    check_program_files(sweep.setup.out, files, sweep.runs);
    std::unique_ptr<Engine> engine;
    if (o.engine == "local") {
      // hardware_concurrency may return 0, hence the floor of 1; -j wins when given.
      const int jobs =
          o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      engine = std::make_unique<LocalEngine>(programs, jobs);
    } else {
      SlurmSettings settings;
      settings.out = sweep.setup.out;
      // o.jobs passes as is: 0 means no limit on tasks at a time.
      settings.max_parallel = o.jobs;
      settings.runs_per_task = o.runs_per_task;
      settings.sbatch_options = o.sbatch_options;
      // Made absolute so the setup file does not depend on this process's working directory.
      if (!o.task_setup.empty()) settings.setup_file = fs::absolute(o.task_setup);
      settings.emit_only = o.emit_only;
      engine = std::make_unique<SlurmEngine>(settings, sweep.runs);
    }
    return run_sweep(sweep, o, programs, files, *engine);
  } catch (const PlanError& e) {
    return refuse(e.what());
  } catch (const std::exception& e) {
    return refuse(e.what());
  }
}
