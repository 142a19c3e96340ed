/*
 * Drives one round of runs. select_runs classifies every run from what its directory holds.
 * run_round writes the chosen runs' inputs and the shared population, hands the runs to the engine
 * with a progress display, then reads each directory again to name every run that did not end
 * complete. A reason in the engine's unrecorded map is used before anything the directory says.
 */
#include "run_rounds.hpp"

#include <unistd.h>

#include <cstdio>

#include "file_io.hpp"
#include "progress.hpp"
#include "sweep_output.hpp"

namespace orvane::sweep {

RunSelection select_runs(const std::vector<Run>& runs, bool retry_failed, Engine& engine) {
  RunSelection selection;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const RunOutcome outcome = run_outcome(run);
    if (outcome == RunOutcome::kComplete) {
      ++selection.complete;
      continue;
    }
    // Started and failed runs stay as they are unless retry_failed is set; a started run's reason
    // comes from the engine, since its directory holds no end to explain.
    if (outcome != RunOutcome::kPending && !retry_failed) {
      selection.failed_earlier[run.name] =
          outcome == RunOutcome::kStarted ? engine.lost_run_reason(run) : failure_reason(run);
      continue;
    }
    // Pending runs always run; with retry_failed, so do failed and started ones, whose leftovers
    // prepare_run clears.
    selection.todo.push_back(i);
  }
  return selection;
}

RoundOutcome run_round(const std::vector<Run>& runs, const std::vector<RunInputs>& inputs,
                       const std::vector<std::size_t>& todo, const RoundFiles& files, Engine& engine) {
  RoundOutcome round;
  if (todo.empty()) return round;
  fs::create_directories(files.shared_population.parent_path());
  // The shared pop.dat is rewritten only when it is absent or its bytes differ from
  // files.population.
  if (!fs::is_regular_file(files.shared_population) ||
      read_text(files.shared_population) != *files.population)
    write_text(files.shared_population, *files.population);
  std::vector<Run> chosen;
  for (const std::size_t i : todo) {
    // Every run's files are written before the engine starts, so a PlanError here leaves nothing
    // running.
    prepare_run(runs[i], inputs[i], files.shared_population);
    chosen.push_back(runs[i]);
  }
  // The list holds all runs, not only the chosen ones: the Slurm engine numbers a run by its place
  // in the full list and its script reads that line of tasks.tsv.
  write_task_list(files.out, runs, files.programs->bas, files.programs->itv);

  Progress progress(chosen.size(), isatty(2) != 0, stderr);
  round.engine = engine.run(chosen, progress);
  progress.close();
  round.wall_seconds = progress.elapsed_seconds();
  round.run_seconds = progress.run_seconds();
  // With any other engine status, failures stays empty.
  if (round.engine.status != EngineOutcome::Status::kFinished) return round;
  for (const Run& run : chosen) {
    if (const auto it = round.engine.unrecorded.find(run.name); it != round.engine.unrecorded.end()) {
      round.failures[run.name] = it->second;
      continue;
    }
    switch (run_outcome(run)) {
      case RunOutcome::kComplete:
        break;
      case RunOutcome::kFailed:
        round.failures[run.name] = failure_reason(run);
        break;
      case RunOutcome::kStarted:
        round.failures[run.name] = engine.lost_run_reason(run);
        break;
      // Pending after a finished call means the engine never began this run.
      case RunOutcome::kPending:
        round.failures[run.name] = "did not run (no exit status recorded)";
        break;
    }
  }
  return round;
}

}  // namespace orvane::sweep
