#pragma once
// Where a sweep keeps its runs: OUT/runs/<run>/ with Orvane/ inside, the plan it belongs to, the
// list of runs for the engines, and how a run's end is recorded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plan.hpp"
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

struct SweepSetup {
  fs::path base;  ///< holds pop.dat, baseline.txt, intervention.txt
  fs::path out;
  Plan plan;
  std::vector<Variant> programs;  ///< one or both
  int replicates = 1;
};

/// Generator steps between the first states of consecutive replicates: the draws' cycle cut in K parts.
std::uint64_t replicate_spacing(int replicates);

/// Every run of the sweep, scenario by scenario, replicate by replicate, baseline first.
std::vector<Run> list_runs(const SweepSetup& setup, const BaseInputs& base);

/// "orvane_bas" or "orvane_itv".
const char* program_name(Variant program);

/// The text that identifies a sweep: the plan, the programs, the replicates and the base files.
std::string sweep_identity(const SweepSetup& setup, const std::string& population_bytes,
                           const BaseInputs& base);

/// Takes OUT for this sweep: refuses a non-empty directory that holds another sweep or none.
void claim_output(const fs::path& out, const std::string& identity);

/// Writes the run's input files (pop.dat linked to one shared copy) and clears what an earlier,
/// unfinished attempt left.
void prepare_run(const Run& run, const RunInputs& inputs, const fs::path& shared_population);

/// The exit status a run's program left, as recorded by the engine.
inline constexpr const char* kExitStatusFile = "exit-status";
inline constexpr const char* kStdoutFile = "stdout.txt";
inline constexpr const char* kStderrFile = "stderr.txt";

/// Records `status` (a number, or "signal N") atomically in the run's directory.
void record_exit(const fs::path& directory, const std::string& status);

enum class RunState { kPending, kComplete, kFailed };

/// Complete: exit status 0 recorded and all seventeen reports present.
RunState run_state(const Run& run);

/// Why a failed run failed: its recorded status and the last line of its standard error.
std::string failure_reason(const Run& run);

/// The file listing the runs for a job array: one line per run, "program<TAB>directory".
fs::path task_list_path(const fs::path& out);
void write_task_list(const fs::path& out, const std::vector<Run>& runs, const fs::path& bas,
                     const fs::path& itv);

std::string read_text(const fs::path& path);
void write_text(const fs::path& path, const std::string& text);

}  // namespace orvane::sweep
