/*
 * Copies each engine option from the parsed arguments into an EngineOptions, then refuses
 * combinations no engine can honour: any Slurm-only option without --engine slurm, or an sbatch
 * option that unusable_sbatch_option objects to, each as a cli::UsageError.
 */
#include "engine_options.hpp"

#include "script_text.hpp"
#include "slurm_engine.hpp"

namespace orvane::sweep {

void read_engine_options(const cli::Arguments& arguments, EngineOptions& o) {
  o.programs_dir = arguments.value("--programs").value_or("");
  o.task_setup = arguments.value("--task-setup").value_or("");
  o.sbatch_options = arguments.values("--sbatch-option");
  // The current o.engine is the fallback, so without --engine the caller's preset, "local" by
  // default, stays.
  o.engine = arguments.choice("--engine", {"local", "slurm"}, o.engine);
  o.jobs = static_cast<int>(arguments.whole_number("-j", 1, 999999, 0));
  o.runs_per_task = static_cast<int>(arguments.whole_number("--runs-per-task", 1, 999999, 1));
  o.emit_only = arguments.has("--emit-only");
  o.retry_failed = arguments.has("--retry-failed");
  o.charts = !arguments.has("--no-charts");
  // Tests values, not presence: an explicit --runs-per-task 1 still passes with the local engine.
  const bool slurm_only =
      o.emit_only || o.runs_per_task != 1 || !o.sbatch_options.empty() || !o.task_setup.empty();
  if (slurm_only && o.engine != "slurm")
    throw cli::UsageError(
        "--emit-only, --runs-per-task, --sbatch-option and --task-setup go with --engine slurm");
  for (const std::string& option : o.sbatch_options) {
    if (const auto problem = unusable_sbatch_option(option))
      throw cli::UsageError("--sbatch-option \"" + tools::comment_text(option) + "\" " + *problem);
  }
}

}  // namespace orvane::sweep
