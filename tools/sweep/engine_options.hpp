#pragma once
// The options that choose and steer the engine of a tool's runs, read alike by orvane_sweep and
// orvane_fit.

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.hpp"

namespace orvane::sweep {

/// What a command line asks of the engine that runs the programs, and of the charts.
struct EngineOptions {
  std::filesystem::path programs_dir, task_setup;
  std::vector<std::string> sbatch_options;
  std::string engine = "local";
  int jobs = 0;  ///< 0: the number of cores (local), no limit (Slurm)
  int runs_per_task = 1;
  bool emit_only = false;
  bool retry_failed = false;
  bool charts = true;
};

/// Reads -j, --engine, --emit-only, --runs-per-task, --sbatch-option, --task-setup, --retry-failed,
/// --no-charts and --programs into `o`. Refuses the Slurm options without --engine slurm, and an sbatch
/// option that cannot be passed through; throws cli::UsageError.
void read_engine_options(const cli::Arguments& arguments, EngineOptions& o);

}  // namespace orvane::sweep
