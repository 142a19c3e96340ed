#pragma once
// One run of a sweep in its working directory: OUT/runs/<run>/ with Orvane/ inside, how its end is
// recorded there, and what that record says.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "reports/report_files.hpp"
#include "run_inputs.hpp"

namespace orvane::sweep {

namespace fs = std::filesystem;

/// One program run: a scenario, a replicate and a program, in a working directory of its own.
struct Run {
  std::string name;          ///< the directory under OUT/runs/
  std::size_t scenario = 0;  ///< index into the plan
  int replicate = 0;         ///< 1 to K; 0 when there are no replicates
  Variant program = Variant::kBaseline;
  std::optional<std::uint32_t> seed;  ///< the replicate's seed; none keeps the scenario's
  fs::path directory;
};

/// The exit status a run's program left, as recorded by the engine.
inline constexpr const char* kExitStatusFile = "exit-status";
inline constexpr const char* kStdoutFile = "stdout.txt";
inline constexpr const char* kStderrFile = "stderr.txt";
/// Written by a Slurm task when it starts the run: the job and task ("1234_7").
inline constexpr const char* kSlurmTaskFile = "slurm-task";
/// The generator steps the run took, as the program writes it (--steps).
inline constexpr const char* kStepsFile = "steps.txt";
/// Written when outcome.out was removed after the run was gathered (--keep-outcome no).
inline constexpr const char* kOutcomeRemovedFile = "outcome.out.removed";

/// Removes the run's outcome.out, leaving a note that the run is still complete.
void remove_outcome(const Run& run);

/// Writes the run's input files (pop.dat linked to one shared copy) and clears what an earlier attempt
/// left: its exit status, its output and its Slurm mark. Throws PlanError naming the file and the reason.
void prepare_run(const Run& run, const RunInputs& inputs, const fs::path& shared_population);

/// Records `status` (a number, or "signal N") atomically in the run's directory; the reason when it
/// cannot be recorded (a full disk), nothing when it was.
std::optional<std::string> record_exit(const fs::path& directory, const std::string& status);

/// What a run's directory says of it.
enum class RunOutcome {
  kPending,   ///< not run yet, or stopped before its end was recorded
  kStarted,   ///< a Slurm task started it and recorded no end yet: running, or lost with its task
  kComplete,  ///< exit status 0 recorded and all seventeen reports present
  kFailed,    ///< any other recorded end
};
RunOutcome run_outcome(const Run& run);

/// Why a failed run failed: its recorded status and the last line of its standard error.
std::string failure_reason(const Run& run);

/// The generator steps the run took, when its program wrote them.
std::optional<std::uint64_t> run_steps(const Run& run);

/// The Slurm job and task that started the run ("1234_7"), when one did.
std::optional<std::string> slurm_task_of(const Run& run);

}  // namespace orvane::sweep
