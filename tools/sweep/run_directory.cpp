/*
 * Keeps each run's state in plain files inside its directory. prepare_run clears what an earlier
 * attempt left and writes the inputs. The engine or a Slurm task then writes exit-status and
 * slurm-task, and run_outcome reads them back to classify the run. Every reader goes through
 * first_line_of, so a missing or unreadable file reads as an empty string, not an error.
 * remove_outcome writes its note before deleting outcome.out, so run_outcome keeps seeing the run
 * as complete.
 */
#include "run_directory.hpp"

#include <fstream>

#include "file_io.hpp"

namespace orvane::sweep {
namespace {

// A PlanError from read_text becomes an empty string, which callers take as no value: run_outcome
// sees a status other than "0", and run_steps and slurm_task_of return nothing.
std::string first_line_of(const fs::path& path) {
  std::string text;
  try {
    text = read_text(path, 4096);
  } catch (const PlanError&) {
    return {};
  }
  const auto end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace

void prepare_run(const Run& run, const RunInputs& inputs, const fs::path& shared_population) {
  const fs::path input_dir = run.directory / "Orvane";
  std::error_code ec;
  fs::create_directories(input_dir, ec);
  if (ec) throw PlanError(input_dir.string() + ": cannot be created: " + ec.message());
  // Removing the earlier end, output, Slurm mark, removal note and steps makes run_outcome see the
  // run as pending again; with an error code, fs::remove of an absent file is not an error.
  for (const char* leftover :
       {kExitStatusFile, kStdoutFile, kStderrFile, kSlurmTaskFile, kOutcomeRemovedFile, kStepsFile}) {
    fs::remove(run.directory / leftover, ec);
    if (ec) throw PlanError((run.directory / leftover).string() + ": cannot be removed: " + ec.message());
  }
  write_text(input_dir / "baseline.txt", inputs.baseline_txt);
  write_text(input_dir / "intervention.txt", inputs.intervention_txt);
  const fs::path population = input_dir / "pop.dat";
  // pop.dat that already is the shared file, such as a hard link from an earlier round, needs
  // nothing more; errors from either check fall through to relinking.
  if (fs::exists(population, ec) && fs::equivalent(population, shared_population, ec)) return;
  fs::remove(population, ec);
  // When the hard link fails, for example across file systems, the file is copied instead; only a
  // failed copy is an error.
  fs::create_hard_link(shared_population, population, ec);
  if (!ec) return;
  fs::copy_file(shared_population, population, fs::copy_options::overwrite_existing, ec);
  if (ec) throw PlanError(population.string() + ": cannot be written: " + ec.message());
}

std::optional<std::string> record_exit(const fs::path& directory, const std::string& status) {
  try {
    write_text(directory / kExitStatusFile, status + "\n");
  } catch (const PlanError& e) {
    return std::string("its exit status ") + status + " could not be recorded: " + e.what();
  }
  return std::nullopt;
}

RunOutcome run_outcome(const Run& run) {
  std::error_code ec;
  const fs::path status = run.directory / kExitStatusFile;
  // No exit-status: a slurm-task mark means a task began the run and recorded no end, otherwise it
  // has not run.
  if (!fs::is_regular_file(status, ec)) {
    return fs::is_regular_file(run.directory / kSlurmTaskFile, ec) ? RunOutcome::kStarted
                                                                   : RunOutcome::kPending;
  }
  // Any first line other than exactly "0", such as "signal 9" or an unreadable file, is a failure.
  if (first_line_of(status) != "0") return RunOutcome::kFailed;
  for (const std::string& name : report_file_names(run.program)) {
    if (fs::is_regular_file(run.directory / name, ec)) continue;
    // outcome.out may be absent only when remove_outcome left its note; any other missing report
    // fails the run even with status 0.
    if (name == "outcome.out" && fs::is_regular_file(run.directory / kOutcomeRemovedFile, ec)) continue;
    return RunOutcome::kFailed;
  }
  return RunOutcome::kComplete;
}

std::string failure_reason(const Run& run) {
  const std::string status = first_line_of(run.directory / kExitStatusFile);
  // Status 0 reaches here only through a missing report, so the reason says that; for example,
  // status "2" with stderr ending in "cannot open pop.dat" gives "exit status 2: cannot open
  // pop.dat".
  std::string reason = status == "0" ? "exit status 0 but a report is missing" : "exit status " + status;
  std::ifstream err(run.directory / kStderrFile);
  std::string line, last;
  while (std::getline(err, line)) {
    if (!line.empty()) last = line;
  }
  if (!last.empty()) reason += ": " + last;
  return reason;
}

void remove_outcome(const Run& run) {
  // The note goes first, so a failed write throws and leaves outcome.out in place rather than
  // leaving a run that reads as failed.
  write_text(run.directory / kOutcomeRemovedFile,
             "outcome.out was removed after this run was gathered (orvane_sweep --keep-outcome no)\n");
  std::error_code ec;
  fs::remove(run.directory / "outcome.out", ec);
}

std::optional<std::uint64_t> run_steps(const Run& run) {
  const std::string text = first_line_of(run.directory / kStepsFile);
  // Only a non-empty string of at most 20 digits is converted; an absent file, a sign or a space
  // gives nothing.
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

std::optional<std::string> slurm_task_of(const Run& run) {
  std::string task = first_line_of(run.directory / kSlurmTaskFile);
  if (task.empty()) return std::nullopt;
  return task;
}

}  // namespace orvane::sweep
