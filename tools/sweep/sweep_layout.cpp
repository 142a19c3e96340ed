/*
 * Keeps a sweep's files on disk. list_runs turns the plan into one Run per scenario, replicate and
 * program. claim_output ties OUT to one plan through the sweep.plan stamp holding sweep_identity's
 * text. prepare_run fills each run's Orvane/ inputs, and run_state and failure_reason read a run's
 * end back from its exit-status file and reports. Files are written through write_text's temporary
 * and rename.
 */
#include "sweep_layout.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "config/random_source.hpp"

namespace orvane::sweep {
namespace {

/// FNV-1a: enough to tell whether a base file changed between two calls.
std::string fingerprint(const std::string& bytes) {
  // Putting the byte count in front means two files of different sizes never share a fingerprint.
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return std::to_string(bytes.size()) + " bytes, fnv1a " + text;
}

}  // namespace

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PlanError(path.string() + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  // The text goes to PATH.tmp and is renamed over PATH only after close succeeds. Since close
  // flushes, checking the stream after it also catches failed writes, and readers see the old or
  // the whole new text.
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw PlanError(path.string() + ": cannot be written");
  }
  fs::rename(temporary, path);
}

// replicates must be at least 1, and options_from keeps it within 1 to 10000. For example, 3 gives
// 2^31 / 3 = 715827882 steps.
std::uint64_t replicate_spacing(int replicates) {
  // The draws use bits 16 to 30 of the state, which repeat every 2^31 steps: that is the cycle to cut.
  return (std::uint64_t{1} << 31) / static_cast<std::uint64_t>(replicates);
}

const char* program_name(Variant program) {
  return program == Variant::kIntervention ? "orvane_itv" : "orvane_bas";
}

std::vector<Run> list_runs(const SweepSetup& setup, const BaseInputs& base) {
  std::vector<Run> runs;
  for (std::size_t s = 0; s < setup.plan.scenarios.size(); ++s) {
    const Scenario& scenario = setup.plan.scenarios[s];
    const std::uint32_t first_seed = scenario_seed(base, setup.plan, scenario);
    for (int k = 1; k <= setup.replicates; ++k) {
      for (Variant program : setup.programs) {
        Run run;
        run.name = scenario.name;
        // Suffixes appear only when needed. Scenario "low" with two replicates and both programs
        // gives low-r1-bas, low-r1-itv, low-r2-bas, low-r2-itv, in setup.programs order; with one
        // of each it is just low.
        if (setup.replicates > 1) run.name += "-r" + std::to_string(k);
        if (setup.programs.size() > 1) run.name += program == Variant::kBaseline ? "-bas" : "-itv";
        run.scenario = s;
        run.replicate = setup.replicates > 1 ? k : 0;
        run.program = program;
        // Replicate k starts (k − 1) spacings along the stream, so replicate 1 keeps the
        // scenario's first seed. With one replicate, seed stays empty.
        if (setup.replicates > 1)
          run.seed = lcg_advance(first_seed,
                                 static_cast<std::uint64_t>(k - 1) * replicate_spacing(setup.replicates));
        run.directory = setup.out / "runs" / run.name;
        runs.push_back(std::move(run));
      }
    }
  }
  return runs;
}

std::string sweep_identity(const SweepSetup& setup, const std::string& population_bytes,
                           const BaseInputs& base) {
  // Any change to the programs, the replicate count, a base file's bytes, the keywords or a
  // scenario row changes this text, and claim_output then refuses the directory.
  std::string text = "orvane_sweep plan\nprograms";
  for (Variant p : setup.programs) text += std::string("\t") + program_name(p);
  text += "\nreplicates\t" + std::to_string(setup.replicates) + "\n";
  text += "pop.dat\t" + fingerprint(population_bytes) + "\n";
  text += "baseline.txt\t" + fingerprint(base.baseline_text) + "\n";
  text += "intervention.txt\t" + fingerprint(base.intervention_text) + "\n\nscenario";
  for (const std::string& k : setup.plan.keywords) text += "\t" + k;
  text += "\n";
  for (const Scenario& s : setup.plan.scenarios) {
    text += s.name;
    for (const std::string& c : s.cells) text += "\t" + c;
    text += "\n";
  }
  return text;
}

void claim_output(const fs::path& out, const std::string& identity) {
  const fs::path stamp = out / "sweep.plan";
  std::error_code ec;
  // A missing or empty directory is created with runs/ and stamped, and a non-directory is
  // refused. A non-empty directory resumes only when its stamp matches identity exactly; otherwise
  // it is refused.
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) throw PlanError(out.string() + ": exists and is not a directory");
    if (!fs::is_empty(out, ec)) {
      if (!fs::is_regular_file(stamp, ec)) {
        throw PlanError(out.string() + ": not empty and holds no sweep; choose an empty or new directory");
      }
      if (read_text(stamp) != identity) {
        throw PlanError(out.string() + ": holds a sweep of another plan or other base files (" +
                        stamp.string() + "); choose another directory");
      }
      return;
    }
  }
  fs::create_directories(out / "runs", ec);
  if (ec) throw PlanError(out.string() + ": cannot be created: " + ec.message());
  write_text(stamp, identity);
}

void prepare_run(const Run& run, const RunInputs& inputs, const fs::path& shared_population) {
  const fs::path input_dir = run.directory / "Orvane";
  std::error_code ec;
  fs::create_directories(input_dir, ec);
  if (ec) throw PlanError(input_dir.string() + ": cannot be created: " + ec.message());
  // Old exit-status, stdout and stderr files are removed first, so run_state reports the run as
  // pending until it ends again.
  for (const char* leftover : {kExitStatusFile, kStdoutFile, kStderrFile})
    fs::remove(run.directory / leftover, ec);
  write_text(input_dir / "baseline.txt", inputs.baseline_txt);
  write_text(input_dir / "intervention.txt", inputs.intervention_txt);
  const fs::path population = input_dir / "pop.dat";
  // pop.dat is a hard link to the shared file, kept as is when it already is one. Where linking
  // fails, the file is copied, and a failed copy throws.
  if (fs::exists(population, ec) && fs::equivalent(population, shared_population, ec)) return;
  fs::remove(population, ec);
  fs::create_hard_link(shared_population, population, ec);
  if (ec) fs::copy_file(shared_population, population, fs::copy_options::overwrite_existing);
}

void record_exit(const fs::path& directory, const std::string& status) {
  write_text(directory / kExitStatusFile, status + "\n");
}

// Complete needs exactly "0\n" in exit-status and every file of report_file_names. Any other
// status, or a missing report, counts as failed; no status file counts as pending.
RunState run_state(const Run& run) {
  std::error_code ec;
  const fs::path status = run.directory / kExitStatusFile;
  if (!fs::is_regular_file(status, ec)) return RunState::kPending;
  if (read_text(status) != "0\n") return RunState::kFailed;
  for (const std::string& name : report_file_names(run.program)) {
    if (!fs::is_regular_file(run.directory / name, ec)) return RunState::kFailed;
  }
  return RunState::kComplete;
}

std::string failure_reason(const Run& run) {
  std::string status;
  try {
    status = read_text(run.directory / kExitStatusFile);
  } catch (const PlanError&) {
  }
  while (!status.empty() && status.back() == '\n') status.pop_back();
  // After trailing newlines are stripped, status "signal 9" with a last non-empty stderr line "out
  // of memory" gives "exit status signal 9: out of memory".
  std::string reason = status == "0" ? "exit status 0 but a report is missing" : "exit status " + status;
  std::ifstream err(run.directory / kStderrFile);
  std::string line, last;
  while (std::getline(err, line)) {
    if (!line.empty()) last = line;
  }
  if (!last.empty()) reason += ": " + last;
  return reason;
}

fs::path task_list_path(const fs::path& out) {
  return out / "tasks.tsv";
}

void write_task_list(const fs::path& out, const std::vector<Run>& runs, const fs::path& bas,
                     const fs::path& itv) {
  std::string text;
  for (const Run& run : runs) {
    // Directories are made absolute, so each line holds whatever directory a task starts in. Line
    // n is the n-th run of runs.
    text += (run.program == Variant::kIntervention ? itv : bas).string() + "\t" +
            fs::absolute(run.directory).string() + "\n";
  }
  write_text(task_list_path(out), text);
}

}  // namespace orvane::sweep
