#pragma once
// Where a sweep's runs are run: the one interface of the local pool, the Slurm job arrays and the fake
// engine of the tests. The sweep decides what runs; an engine only runs it and says how that went.

#include <map>
#include <string>
#include <vector>

#include "progress.hpp"
#include "run_directory.hpp"

namespace orvane::sweep {

/// How an engine's call ended.
struct EngineOutcome {
  enum class Status {
    kFinished,     ///< every run given ended (each with its end recorded, or listed in `unrecorded`)
    kInterrupted,  ///< stopped by a signal; runs not finished stay pending
    kSubmitted,    ///< the work was handed over and goes on without this process (--emit-only)
    kStillQueued,  ///< an earlier call's work is still queued or running
    kFailed,       ///< the engine itself failed; `message` says why
  };
  Status status = Status::kFinished;
  std::string message;
  /// Runs that ended without their end recorded in their directory (a full disk): name and reason.
  std::map<std::string, std::string> unrecorded;
};

class Engine {
 public:
  virtual ~Engine() = default;
  /// Waits for the runs that an earlier call of this sweep left queued or running (a Slurm job) and
  /// returns kFinished when there are none left, before the sweep touches any run's files.
  virtual EngineOutcome finish_earlier_work(const std::vector<Run>& runs, Progress& progress) = 0;
  /// Runs `todo`: runs whose files are written and that have no recorded end.
  virtual EngineOutcome run(const std::vector<Run>& todo, Progress& progress) = 0;
  /// Why a run that a task started ended without a recorded end (for kStarted runs after the work ended).
  virtual std::string lost_run_reason(const Run& run) = 0;
};

}  // namespace orvane::sweep
