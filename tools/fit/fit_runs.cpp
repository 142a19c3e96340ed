/*
 * Turns a fit's candidates into sweep runs and the runs' reports into distances. Each batch
 * becomes a sweep plan whose columns are the fitted keywords plus "simulations", with one scenario
 * and one run per candidate under generations/gNN/bNN. BatchRunner::evaluate leaves the engine
 * alone when every run is already complete, so a repeated call only reads the reports back.
 * Otherwise it finishes earlier work, selects what is left and runs one round, and it stops
 * through stop() on anything but a finished round with no failures. The distances come from the
 * first simulation's counts for each target column and the reported share.
 */
#include "fit_runs.hpp"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "config/keyword_table.hpp"
#include "file_io.hpp"
#include "keyword_access.hpp"
#include "progress.hpp"
#include "run_reports.hpp"
#include "run_rounds.hpp"
#include "sweep_output.hpp"

namespace orvane::fit {
namespace {

// Zero-pads to at least two digits without cutting longer numbers: 7 gives "07", 123 gives "123".
std::string two_digits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

}  // namespace

// Coordinates map to values one by one through FitParameter::value, which exponentiates a
// log-scale coordinate and rounds a whole-number one.
std::vector<double> values_at(const FitSetup& setup, const std::vector<double>& theta) {
  std::vector<double> values;
  for (std::size_t k = 0; k < theta.size(); ++k) values.push_back(setup.parameters[k].value(theta[k]));
  return values;
}

// Takes the first `reported` parameter's value; with none the counts are taken as fully observed.
double reported_share(const FitSetup& setup, const std::vector<double>& values) {
  for (std::size_t k = 0; k < setup.parameters.size(); ++k) {
    if (setup.parameters[k].kind == ParameterKind::kReported) return values[k];
  }
  return 1.0;
}

// Only the columns are set here; callers add one scenario per candidate or draw.
sweep::Plan fitted_plan(const FitSetup& setup) {
  sweep::Plan plan;
  plan.keywords = changed_keywords(setup.parameters);
  return plan;
}

// Takes the intervention or baseline parameters by program, and the cells follow changed_keywords'
// order, so they line up with fitted_plan's columns.
std::vector<std::string> fitted_cells(const FitSetup& setup, const std::vector<double>& values) {
  const Parameters& base =
      setup.program == Variant::kIntervention ? setup.base.intervention : setup.base.baseline;
  const Parameters fitted = apply_values(base, setup.parameters, values);
  std::vector<std::string> cells;
  for (const std::string& keyword : changed_keywords(setup.parameters))
    cells.push_back(sweep::value_text(fitted, baseline_keyword_table(), keyword));
  return cells;
}

// The batch index is zero-based but the directory is one-based: batch 0 of generation 3 is
// generations/g03/b01.
fs::path batch_directory(const fs::path& out, int generation, std::size_t batch) {
  return out / "generations" / ("g" + two_digits(generation)) /
         ("b" + two_digits(static_cast<int>(batch) + 1));
}

sweep::Run candidate_run(const FitSetup& setup, int generation, std::size_t batch, std::size_t index,
                         std::uint32_t seed) {
  char name[32];
  // The candidate's index is one-based in the name: index 0 gives p000001.
  std::snprintf(name, sizeof name, "p%06zu", index + 1);
  sweep::Run run;
  run.name = name;
  run.program = setup.program;
  run.seed = seed;
  run.directory = batch_directory(setup.out, generation, batch) / "runs" / name;
  return run;
}

// Only the first simulation is read, since each run is made with one simulation; reports with none
// throw, and evaluate turns that into a failed stop.
std::vector<std::vector<double>> run_counts(const FitSetup& setup, const sweep::Run& run) {
  const plot::RunReports reports = plot::read_run(run.directory, false);
  if (reports.simulations.empty())
    throw plot::ReportError(run.directory.string() + ": the reports hold no simulation");
  std::vector<std::vector<double>> counts;
  for (std::size_t c = 0; c < setup.target.columns.size(); ++c)
    counts.push_back(simulated_counts(reports.simulations.front(), setup.target, c));
  return counts;
}

// Records why the fit stops and returns nullopt, so a caller can write `return stop(...)`.
std::optional<std::vector<double>> BatchRunner::stop(int status, std::string message) {
  status_ = status;
  message_ = std::move(message);
  return std::nullopt;
}

std::optional<std::vector<double>> BatchRunner::evaluate(int generation, std::size_t batch,
                                                         const std::vector<Candidate>& candidates) {
  using sweep::EngineOutcome;
  using sweep::RunOutcome;
  const fs::path directory = batch_directory(setup_.out, generation, batch);
  // The batch as a sweep: one scenario per candidate, one simulation a run, the candidate's own seed.
  sweep::Plan plan = fitted_plan(setup_);
  // Appended after the fitted keywords, so the "1" each scenario appends last fills it.
  plan.keywords.push_back("simulations");
  std::vector<sweep::Run> runs;
  std::vector<std::vector<double>> values;
  // One line per run (name, seed, cells), handed to claim_output with the batch's directory.
  std::string identity = "orvane_fit batch\n";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    values.push_back(values_at(setup_, candidates[i].theta));
    sweep::Scenario scenario;
    scenario.cells = fitted_cells(setup_, values.back());
    scenario.cells.push_back("1");
    runs.push_back(candidate_run(setup_, generation, batch, candidates[i].index, candidates[i].seed));
    // Links the run to plan.scenarios[i], which make_run_inputs reads below.
    runs.back().scenario = i;
    scenario.name = runs.back().name;
    scenario.origin =
        "generation " + std::to_string(generation) + " proposal " + std::to_string(candidates[i].index + 1);
    identity += scenario.name + "\t" + std::to_string(candidates[i].seed);
    for (const std::string& cell : scenario.cells) identity += "\t" + cell;
    identity += "\n";
    plan.scenarios.push_back(std::move(scenario));
  }
  std::size_t complete = 0;
  // When every run is complete, no directory, claim or engine is touched and the distances are
  // read at once; this is how a resumed fit passes batches finished earlier.
  for (const sweep::Run& run : runs) complete += sweep::run_outcome(run) == RunOutcome::kComplete ? 1 : 0;
  if (complete < runs.size()) {
    std::vector<sweep::RunInputs> inputs;
    for (std::size_t i = 0; i < runs.size(); ++i)
      inputs.push_back(sweep::make_run_inputs(setup_.base, plan, plan.scenarios[i], runs[i].seed));
    fs::create_directories(directory);
    sweep::claim_output(directory, identity);
    std::unique_ptr<sweep::Engine> engine = engines_(directory, runs);
    {
      // The second argument is whether stderr is a terminal; the block closes the progress before
      // runs are selected.
      sweep::Progress progress(runs.size(), isatty(2) != 0, stderr);
      const EngineOutcome earlier = engine->finish_earlier_work(runs, progress);
      progress.close();
      if (earlier.status == EngineOutcome::Status::kStillQueued)
        return stop(kExitStillQueued, earlier.message);
      if (earlier.status == EngineOutcome::Status::kFailed) return stop(kExitFailed, earlier.message);
      if (earlier.status == EngineOutcome::Status::kInterrupted)
        return stop(kExitInterrupted, "interrupted; run the same command again to go on");
    }
    // Runs that failed in an earlier call stop the fit with their list, unless retry_failed_ led
    // select_runs to leave that list empty.
    const sweep::RunSelection selection = sweep::select_runs(runs, retry_failed_, *engine);
    // Builds one message listing every failed run and its reason, and stops with kExitFailed.
    auto failed = [&](const std::map<std::string, std::string>& list) {
      std::string text = std::to_string(list.size()) + " runs of " + directory.string() +
                         " failed (stderr.txt in each run's directory; --retry-failed runs them again):";
      for (const auto& [name, reason] : list) text += "\n  " + name + ": " + reason;
      return stop(kExitFailed, text);
    };
    if (!selection.failed_earlier.empty()) return failed(selection.failed_earlier);
    if (!selection.todo.empty()) {
      std::cerr << "orvane_fit: generation " << generation << ", batch " << batch + 1 << ": "
                << selection.todo.size() << " runs\n";
      const sweep::RoundFiles files{directory, setup_.out / "inputs" / "pop.dat", &setup_.population,
                                    &programs_};
      const sweep::RoundOutcome round = sweep::run_round(runs, inputs, selection.todo, files, *engine);
      // Counts every run submitted by this call, across batches.
      started_ += selection.todo.size();
      switch (round.engine.status) {
        // Submitting is not a failure, so the status is 0; the sweep's hint to rerun orvane_sweep
        // is reworded to name orvane_fit, and the fit ends here for a later call to gather.
        case EngineOutcome::Status::kSubmitted: {
          std::string message = round.engine.message;
          const std::string sweep_call = "the same orvane_sweep command again to gather";
          if (const auto at = message.find(sweep_call); at != std::string::npos)
            message.replace(at, sweep_call.size(), "the same orvane_fit command again to go on with the fit");
          return stop(0, message);
        }
        case EngineOutcome::Status::kFailed:
        // A round that leaves runs queued counts as failed, unlike earlier work still queued,
        // which gets kExitStillQueued.
        case EngineOutcome::Status::kStillQueued:
          return stop(kExitFailed, round.engine.message);
        case EngineOutcome::Status::kInterrupted:
          return stop(kExitInterrupted,
                      "interrupted; run the same command again to go on (finished runs are kept)");
        case EngineOutcome::Status::kFinished:
          break;
      }
      if (!round.failures.empty()) return failed(round.failures);
    }
  }
  // One distance per run, in the candidates' order.
  std::vector<double> distances;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    try {
      distances.push_back(
          distance(setup_.target, run_counts(setup_, runs[i]), reported_share(setup_, values[i])));
      // The fit reads the daily reports only; a third of a run's bytes go with outcome.out.
      if (fs::is_regular_file(runs[i].directory / "outcome.out")) sweep::remove_outcome(runs[i]);
    } catch (const std::exception& e) {
      // Any error reading reports stops the fit instead of propagating.
      return stop(kExitFailed, std::string("reading a run's reports: ") + e.what());
    }
  }
  return distances;
}

}  // namespace orvane::fit
