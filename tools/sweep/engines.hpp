#pragma once
// Running the pending runs of a sweep: on a local pool of worker processes, or as a Slurm job array.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sweep_layout.hpp"

namespace orvane::sweep {

/// Runs done, running and failed, with a time estimate: a bar on a terminal, plain lines otherwise.
class Progress {
 public:
  Progress(std::size_t total, bool terminal, std::FILE* out);
  void started(std::size_t running);
  void finished(const Run& run, bool ok, std::size_t running);
  /// Erases the bar so that the lines after it start clean.
  void close();
  /// Adds the wall time of one finished run, from its start to its end.
  void add_run_seconds(double seconds) { run_seconds_ += seconds; }
  double run_seconds() const { return run_seconds_; }
  double elapsed_seconds() const;

 private:
  void draw(std::size_t running);
  std::size_t total_;
  std::size_t done_ = 0;
  std::size_t failed_ = 0;
  double run_seconds_ = 0;
  bool terminal_;
  std::FILE* out_;
  std::chrono::steady_clock::time_point start_;
};

enum class EngineResult { kFinished, kInterrupted, kEngineFailed };

/// The programs a sweep runs, and where they are.
struct Programs {
  std::vector<Variant> variants;  ///< one or both, baseline first
  std::filesystem::path bas;
  std::filesystem::path itv;
  const std::filesystem::path& of(Variant v) const { return v == Variant::kIntervention ? itv : bas; }
};

/// Runs `todo` on `jobs` worker processes. SIGINT or SIGTERM stops the workers (their runs stay
/// pending) and returns kInterrupted; every finished run keeps its recorded exit status.
EngineResult run_local(const std::vector<Run>& todo, const Programs& programs, int jobs, Progress& progress);

/// The job-array script for the runs at `task_numbers` (1-based lines of the task list).
std::string slurm_script(const std::filesystem::path& out, const std::vector<std::size_t>& task_numbers,
                         int max_parallel);

/// Submits `script` with sbatch and follows the job with squeue until it ends. `message` receives the
/// reason when Slurm itself fails.
EngineResult run_slurm(const std::filesystem::path& script, const std::vector<Run>& todo, Progress& progress,
                       std::string& message);

}  // namespace orvane::sweep
