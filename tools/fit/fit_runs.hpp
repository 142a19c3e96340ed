#pragma once
// A fit's simulations on the sweep's engines: each batch of proposals is a sweep directory of its own
// (OUT/generations/gNN/bNNN: runs/, tasks.tsv, slurm/), so that the local pool and Slurm arrays run it,
// a later call resumes it, and --emit-only hands it to the queue.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "abc_smc.hpp"
#include "engine.hpp"
#include "fit_spec.hpp"
#include "local_engine.hpp"
#include "run_inputs.hpp"
#include "target.hpp"

namespace orvane::fit {

namespace fs = std::filesystem;

/// What every run of a fit shares.
struct FitSetup {
  fs::path out;  ///< absolute
  sweep::BaseInputs base;
  std::string population;  ///< pop.dat's bytes
  Variant program = Variant::kBaseline;
  std::vector<FitParameter> parameters;
  Target target;
};

/// The parameters' values at a particle's coordinates.
std::vector<double> values_at(const FitSetup& setup, const std::vector<double>& theta);

/// The share of the simulated counts that is observed at those values (1 without a `reported` parameter).
double reported_share(const FitSetup& setup, const std::vector<double>& values);

/// The plan of the fitted keywords: one column each (the values a scenario writes), rows added per draw.
sweep::Plan fitted_plan(const FitSetup& setup);
/// A row of `fitted_plan` for the values `values`.
std::vector<std::string> fitted_cells(const FitSetup& setup, const std::vector<double>& values);

/// The sweep directory of one batch.
fs::path batch_directory(const fs::path& out, int generation, std::size_t batch);
/// The run of a candidate, in its batch's directory.
sweep::Run candidate_run(const FitSetup& setup, int generation, std::size_t batch, std::size_t index,
                         std::uint32_t seed);

/// Makes the engine that runs one batch's runs (a pool shared by every batch, or a Slurm engine whose jobs
/// are named after the batch's directory).
using EngineFactory = std::function<std::unique_ptr<sweep::Engine>(const fs::path& directory,
                                                                   const std::vector<sweep::Run>& runs)>;

/// An engine that several batches share (the local pool).
class SharedEngine : public sweep::Engine {
 public:
  explicit SharedEngine(std::shared_ptr<sweep::Engine> engine) : engine_(std::move(engine)) {}
  sweep::EngineOutcome finish_earlier_work(const std::vector<sweep::Run>& runs,
                                           sweep::Progress& progress) override {
    return engine_->finish_earlier_work(runs, progress);
  }
  sweep::EngineOutcome run(const std::vector<sweep::Run>& todo, sweep::Progress& progress) override {
    return engine_->run(todo, progress);
  }
  std::string lost_run_reason(const sweep::Run& run) override { return engine_->lost_run_reason(run); }

 private:
  std::shared_ptr<sweep::Engine> engine_;
};

/// The evaluator of the fit: runs each batch (what is not complete yet), reads the simulated counts back and
/// returns the distances. When it stops the fit, `status` and `message` say why.
class BatchRunner {
 public:
  BatchRunner(const FitSetup& setup, sweep::Programs programs, EngineFactory engines, bool retry_failed)
      : setup_(setup),
        programs_(std::move(programs)),
        engines_(std::move(engines)),
        retry_failed_(retry_failed) {}

  std::optional<std::vector<double>> evaluate(int generation, std::size_t batch,
                                              const std::vector<Candidate>& candidates);

  int status() const { return status_; }
  const std::string& message() const { return message_; }
  /// Runs this call started, and their wall time.
  std::size_t runs_started() const { return started_; }

 private:
  std::optional<std::vector<double>> stop(int status, std::string message);
  const FitSetup& setup_;
  sweep::Programs programs_;
  EngineFactory engines_;
  bool retry_failed_;
  int status_ = 0;
  std::string message_;
  std::size_t started_ = 0;
};

/// The simulated counts, column by column, of a complete run's one simulation. Throws ReportError.
std::vector<std::vector<double>> run_counts(const FitSetup& setup, const sweep::Run& run);

/// Exit statuses of the fit, as the sweep's.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitStillQueued = 75;
inline constexpr int kExitInterrupted = 130;

}  // namespace orvane::fit
