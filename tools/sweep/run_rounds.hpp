#pragma once
// One round of a sweep's runs, whoever asks for it (orvane_sweep, or orvane_fit for each batch of
// proposals): what the run directories say decides what runs (never a complete run, a failed one only
// when asked), the runs' files are written, an engine runs them, and every run that did not end well is
// named with its reason.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine.hpp"
#include "local_engine.hpp"
#include "run_directory.hpp"
#include "run_inputs.hpp"

namespace orvane::sweep {

/// Which runs of a sweep a call runs.
struct RunSelection {
  std::vector<std::size_t> todo;  ///< indices of the runs to run: pending ones, and failed ones when asked
  std::size_t complete = 0;       ///< runs already complete
  /// Runs that ended badly before and are kept as they are (without --retry-failed): name and reason.
  std::map<std::string, std::string> failed_earlier;
};

/// Reads every run's directory. A run that a Slurm task started and that recorded no end is asked of the
/// engine (`lost_run_reason`).
RunSelection select_runs(const std::vector<Run>& runs, bool retry_failed, Engine& engine);

/// How a round's runs went.
struct RoundOutcome {
  EngineOutcome engine;  ///< how the engine's call ended
  /// With kFinished: every run of the round that did not end complete, with its reason.
  std::map<std::string, std::string> failures;
  double wall_seconds = 0;  ///< from the first start to the last end
  double run_seconds = 0;   ///< the runs' own times added up
};

/// What a round needs beyond its runs.
struct RoundFiles {
  fs::path out;                ///< the sweep's directory: the task list goes there
  fs::path shared_population;  ///< pop.dat of every run, hard-linked from there (written when it differs)
  const std::string* population = nullptr;  ///< its bytes
  const Programs* programs = nullptr;
};

/// Writes the files of the runs `selection.todo` names (their inputs, the shared pop.dat, the task list
/// of all `runs`), then runs them on `engine` with a progress display on standard error. Throws PlanError
/// when a file cannot be written; then nothing has run.
RoundOutcome run_round(const std::vector<Run>& runs, const std::vector<RunInputs>& inputs,
                       const std::vector<std::size_t>& todo, const RoundFiles& files, Engine& engine);

}  // namespace orvane::sweep
