#pragma once
// The Slurm engine: job arrays whose tasks run the sweep's runs in their directories, submitted with
// sbatch (or written for the user to submit), followed with squeue, and found again by name when a later
// call of the same sweep comes while they are still queued.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine.hpp"

namespace orvane::sweep {

struct SlurmSettings {
  std::filesystem::path out;                ///< the sweep's directory, absolute
  int max_parallel = 0;                     ///< tasks at a time in each array; 0 for no limit
  int runs_per_task = 1;                    ///< runs one task runs one after another
  std::vector<std::string> sbatch_options;  ///< passed through, one "#SBATCH" line each
  std::filesystem::path setup_file;         ///< sourced at the top of each task; empty for none
  bool emit_only = false;                   ///< write the scripts, submit nothing
};

/// Why `out` cannot hold a Slurm sweep (sbatch cannot name the task logs under it), or nothing.
std::optional<std::string> slurm_unusable_path(const std::filesystem::path& out);

/// Why a sweep's (or a fit's) task list and job scripts cannot hold these paths, or nothing: OUT and the
/// programs must hold no control character; with Slurm, OUT nothing sbatch refuses in a log path, and the
/// task setup file must be a regular file.
std::optional<std::string> script_path_problem(const std::filesystem::path& out,
                                               const std::vector<std::filesystem::path>& programs, bool slurm,
                                               const std::filesystem::path& task_setup);

/// Why an --sbatch-option cannot be passed through, or nothing.
std::optional<std::string> unusable_sbatch_option(const std::string& option);

/// The name of every job of the sweep in `out`: "orvane-sweep-" and a hash of the path.
std::string slurm_job_name(const std::filesystem::path& out);

/// The runs (1-based lines of the task list) of each task: `runs_per_task` consecutive runs a task.
std::vector<std::vector<std::size_t>> pack_tasks(const std::vector<std::size_t>& runs, int runs_per_task);

/// The job-array script for tasks `offset` + 1 to `offset` + `count` of OUT/slurm/batches.tsv.
std::string slurm_script(const SlurmSettings& settings, std::size_t offset, std::size_t count);

/// Seconds between two questions to squeue: from half a second, growing by half each time, to 30.
class PollInterval {
 public:
  double next() {
    const double now = seconds_;
    seconds_ = std::min(seconds_ * 1.5, 30.0);
    return now;
  }

 private:
  double seconds_ = 0.5;
};

class SlurmEngine : public Engine {
 public:
  SlurmEngine(SlurmSettings settings, const std::vector<Run>& runs);
  EngineOutcome finish_earlier_work(const std::vector<Run>& runs, Progress& progress) override;
  EngineOutcome run(const std::vector<Run>& todo, Progress& progress) override;
  std::string lost_run_reason(const Run& run) override;

 private:
  /// Follows the sweep's jobs until none is queued; reports the ends of `watched` as they come.
  EngineOutcome follow(const std::vector<Run>& watched, Progress& progress);
  SlurmSettings settings_;
  std::vector<std::string> run_names_;  ///< every run of the sweep, in task-list order
};

}  // namespace orvane::sweep
