#pragma once
// A sweep's directory OUT: the plan it belongs to (sweep.plan), the lock that keeps a second sweep out,
// the list of runs for the engines (tasks.tsv), and results/ replaced whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plan.hpp"
#include "run_directory.hpp"
#include "run_inputs.hpp"

namespace orvane::sweep {

struct SweepSetup {
  fs::path base;  ///< holds pop.dat, baseline.txt, intervention.txt
  fs::path out;
  Plan plan;
  std::vector<Variant> programs;  ///< one or both
  int replicates = 1;
};

/// The size and FNV-1a hash of `bytes`: enough to tell whether an input changed between two calls (kept in
/// sweep.plan and fit.identity, so the form stays as it is).
std::string content_fingerprint(const std::string& bytes);

/// Generator steps between the first states of consecutive replicates: the draws' cycle cut in K parts.
std::uint64_t replicate_spacing(int replicates);

/// Generator steps from replicate k's first state to the next replicate's (for the last, to the first
/// replicate's a cycle later; without replicates, the whole cycle): what a run may take without drawing
/// what another replicate draws.
std::uint64_t replicate_room(int replicates, int replicate);

/// Every run of the sweep, scenario by scenario, replicate by replicate, baseline first.
std::vector<Run> list_runs(const SweepSetup& setup, const BaseInputs& base);

/// "orvane_bas" or "orvane_itv".
const char* program_name(Variant program);

/// The text that identifies a sweep: the plan, the programs, the replicates and the base files.
std::string sweep_identity(const SweepSetup& setup, const std::string& population_bytes,
                           const BaseInputs& base);

/// OUT held by this process, from before anything in it is created until the process and every program
/// it started have ended: a second sweep into the same directory is refused.
class OutputLock {
 public:
  /// Creates OUT when it is missing and locks it. Throws PlanError with one line when another sweep
  /// holds it or it cannot be created.
  explicit OutputLock(const fs::path& out);
  ~OutputLock();
  OutputLock(const OutputLock&) = delete;
  OutputLock& operator=(const OutputLock&) = delete;

 private:
  int fd_ = -1;
};

/// Takes OUT for this sweep (its lock held): refuses a non-empty directory that holds another sweep or
/// none; writes sweep.plan into an empty one.
void claim_output(const fs::path& out, const std::string& identity);

/// The file listing the runs for the Slurm tasks: line i is run i, "program<TAB>directory".
fs::path task_list_path(const fs::path& out);
void write_task_list(const fs::path& out, const std::vector<Run>& runs, const fs::path& bas,
                     const fs::path& itv);

/// Builds the new results in a fresh directory beside OUT/results with `build`, then puts it in the
/// place of the old one whole. When `build` throws, or the swap fails, the old results stay as they were
/// and the new directory is removed; the exception goes on.
void replace_results(const fs::path& out, const std::function<void(const fs::path& directory)>& build);

}  // namespace orvane::sweep
